// One translator used by several threads at once while its release timer,
// on the thread that first translated, drops the tables in between.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "common/zymTimerEx.h"
#include "localisation/TWtranslator.h"
#include "tests/localisation/TranslFixtures.h"
#include "tests/runtime/FakeTick.h"
#include "tests/runtime/LoopThread.h"

namespace zym {
namespace {

TEST(TranslatorThreads, CallsFromSeveralThreadsWhileTheTablesAreReleased) {
  test::FakeTick tick;
  test::LanguageFolder folder;
  auto t = std::make_unique<TWtransl>(nullptr);
  t->SetLanguageFile(folder.Write("app.lng", "//saveuntr\nEN:>Save\nDE:>Speichern\n\nEN:>Help\nDE:>Hilfe\n\n"));
  t->SetCurrentLanguage("EN");
  test::LoopThread owner([&] {
    std::u16string text = u"Save";
    t->Translate("DE", nullptr, &text);  // the release timer ticks on this thread
  });

  std::atomic<int> wrong{0};
  std::atomic<int> running{0};
  std::vector<std::thread> workers;
  for (int n = 0; n < 3; ++n) {
    ++running;
    workers.emplace_back([&, n] {
      for (int i = 0; i < 200; ++i) {
        test::TWidget w(nullptr, "W");
        w.Caption = n == 0 ? "Save" : "Help";
        w.Hint = u"Untranslated " + std::u16string(1, static_cast<char16_t>(u'A' + i % 26));
        if (!t->Translate("DE", &w, nullptr) || w.Caption != (n == 0 ? "Speichern" : "Hilfe")) ++wrong;
        t->AddComponentProperty("Filter");
        if (t->ComponentPropertiesText().empty() || t->LanguageFile().empty()) ++wrong;
      }
      --running;
    });
  }
  while (running > 0) {
    tick.Advance(TWtransl::kReleaseDelayMs);
    std::this_thread::yield();
  }
  for (std::thread& w : workers) w.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(t->CollectedTexts().size(), 26u);

  // The tables are dropped once the calls have stopped: by the owner's
  // timer where it follows the tick, by the look at them where it does not.
  for (int i = 0; i < 100000 && t->TablesLoaded(); ++i) {
    tick.Advance(TWtransl::kReleaseDelayMs);
    std::this_thread::yield();
  }
  EXPECT_FALSE(t->TablesLoaded());
  t.reset();  // while the owner still pumps
  owner.Stop();
}

}  // namespace
}  // namespace zym
