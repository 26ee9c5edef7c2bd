// GetOptionsDialog of the plug-in library answering from its own resources,
// as a host calls it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "PluginHost.h"
#include "classes/Resources.h"

namespace zym::test {
namespace {

using host::Call;
using host::Instance;
using host::Library;

// The resource bytes are copied into a string so their sizes and contents compare directly with
// the parts of the answer.
std::string Resource(const char* name) {
  const std::span<const uint8_t> data = LoadResource(name);
  return std::string(reinterpret_cast<const char*>(data.data()), data.size());
}

struct Answer {
  TPluginDataBlock result;
  std::vector<uint8_t> buffer;
};

// One buffer carries the form name in and the answer out. The call record describes it as dkBuffer
// with its address and size, and the result is copied out of the record after the call.
Answer GetOptionsDialog(Library& lib, const Instance& instance, const std::string& formName, size_t bufferSize) {
  Call call;
  instance.Prepare(call);
  Answer a;
  a.buffer.assign(bufferSize, 0);
  // min keeps the copy inside the buffer, and the bytes after the name stay zero from assign. An
  // empty name leaves the buffer all zero.
  std::memcpy(a.buffer.data(), formName.data(), std::min(formName.size(), bufferSize));
  call.rec.Data.Kind = dkBuffer;
  call.rec.Data.Ptr = reinterpret_cast<uintptr_t>(a.buffer.data());
  call.rec.Data.Size = static_cast<int32_t>(bufferSize);
  lib.GetOptionsDialog(&call.rec);
  a.result = call.rec.Result;
  return a;
}

class OptionsDialog : public ::testing::Test {
 protected:
  static Library& Lib() {
    // A function-local static loads the library once, on first use, and every test in the fixture
    // shares it.
    static Library lib(DNP3_PLUGIN_PATH);
    return lib;
  }
  void SetUp() override { ASSERT_TRUE(Lib().Loaded()); }

  const std::string form_ = Resource("TFRMOPTION");
  const std::string script_ = Resource("FORM_DATA");
};

TEST_F(OptionsDialog, SmallBufferAsksForTheSizeNeeded) {
  Instance p(Lib(), 1);
  const Answer a = GetOptionsDialog(Lib(), p, "", 100);
  EXPECT_EQ(a.result.Kind, dkStatus);
  EXPECT_EQ(+a.result.Ptr, ZYM_GETOPT_TOO_SMALL);
  // 100 bytes are too few. The status answer gives the needed size in Size: the 24-byte header
  // plus the form plus the script, since the empty name asks for the default form.
  EXPECT_EQ(+a.result.Size, static_cast<int32_t>(24 + form_.size() + script_.size()));
}

TEST_F(OptionsDialog, AnswerCarriesFormAndScript) {
  Instance p(Lib(), 1);
  struct Case {
    const char* name;
    bool withScript;  // the script belongs to the default form only ("TFRMOPTION_CODE" does not exist)
  } cases[] = {{"", true}, {"tfrmoption", false}, {"TFRMOPTION", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A 64 KiB buffer is assumed to hold the whole answer.
    const Answer a = GetOptionsDialog(Lib(), p, c.name, 1 << 16);
    const std::string script = c.withScript ? script_ : "";
    ASSERT_EQ(a.result.Kind, dkByteCount);
    // A dkByteCount answer carries the bytes written in Ptr. The lowercase "tfrmoption" is
    // answered like "TFRMOPTION", so the name is matched without regard to case.
    EXPECT_EQ(+a.result.Ptr, 24 + form_.size() + script.size());
    TPluginOptionsAnswer h;
    std::memcpy(&h, a.buffer.data(), sizeof h);
    EXPECT_EQ(h.FormOffset, 24u);
    EXPECT_EQ(h.FormLength, form_.size());
    EXPECT_EQ(h.ExtraOffset, 24u + form_.size());
    EXPECT_EQ(h.ExtraLength, 0u);
    EXPECT_EQ(h.ScriptOffset, 24u + form_.size());
    EXPECT_EQ(h.ScriptLength, script.size());
    const auto part = [&](uint32_t offset, uint32_t length) {
      return std::string(reinterpret_cast<const char*>(&a.buffer[offset]), length);
    };
    EXPECT_EQ(part(h.FormOffset, h.FormLength), form_);
    EXPECT_EQ(part(h.ScriptOffset, h.ScriptLength), script);
  }
  // The form starts with its four-byte stream signature, and the script starts with the gzip
  // signature, which is why the script tests gunzip it.
  EXPECT_EQ(form_.substr(0, 4), "TPF0");
  EXPECT_EQ(script_.substr(0, 2), "\x1f\x8b");
  EXPECT_EQ(Resource("FORM_NAME"), "TFRMOPTION");
}

TEST_F(OptionsDialog, UnknownFormGivesNothing) {
  Instance p(Lib(), 1);
  const Answer a = GetOptionsDialog(Lib(), p, "TFRMNONE", 1 << 16);
  EXPECT_EQ(a.result.Kind, dkStatus);
  // A form name the library does not carry gives the NOTHING status instead of an answer.
  EXPECT_EQ(+a.result.Ptr, ZYM_GETOPT_NOTHING);
}

}  // namespace
}  // namespace zym::test
