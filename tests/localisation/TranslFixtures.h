#pragma once
// Components with one property of each kind the translator handles, and
// small language files written into a fresh folder.
#include <fstream>
#include <memory>
#include <string>

#include "classes/Collection.h"
#include "classes/Component.h"
#include "classes/StringList.h"
#include "classes/WideStringList.h"
#include "localisation/TWtranslator.h"
#include "tests/support/TempFolder.h"

namespace zym::test {

class TColumn : public TCollectionItem {
 public:
  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassType() const override { return StaticClassInfo(); }
  std::string Caption;
};

// An object no rule of the translator knows.
class TOpaque : public TPersistent {
 public:
  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassType() const override { return StaticClassInfo(); }
};

class TWidget : public TComponent {
 public:
  explicit TWidget(TComponent* owner, const char* name = nullptr, int32_t tag = 0);
  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassType() const override { return StaticClassInfo(); }

  std::string Caption;
  std::u16string Hint;
  std::string Text;
  std::string Title;        // read-only
  int32_t BiDiMode = 0;
  Variant Value;
  TStringList Items;
  TWideStringList Lines;
  TCollection Columns{[] { return std::make_unique<TColumn>(); }};
  TOpaque Opaque;
};

// A language file in a folder of its own, removed with the folder.
class LanguageFolder {
 public:
  std::string Write(const std::string& name, const std::string& text) const {
    const std::string path = folder_.File(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  std::string Path(const std::string& name) const { return folder_.File(name); }
  std::string Read(const std::string& name) const {
    std::ifstream file(folder_.File(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
  }

 private:
  zymtest::TempFolder folder_;
};

}  // namespace zym::test
