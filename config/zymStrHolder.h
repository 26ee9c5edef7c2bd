#pragma once
// TzymStrHolder: a non-visual component that carries a list of text lines in
// a module's form resource. The lines travel in the holder's own streamed
// properties, InternalVer and StrData, optionally scrambled with KeyString.
#include <string>

#include "classes/Component.h"
#include "classes/StringList.h"

namespace zym {

class TReader;
class TWriter;

class TzymStrHolder : public TComponent {
 public:
  explicit TzymStrHolder(TComponent* owner);
  ~TzymStrHolder() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassType() const override { return StaticClassInfo(); }

  TStringList& Strings() { return strings_; }
  const TStringList& Strings() const { return strings_; }
  void SetStrings(const TStringList* lines);  // copies; the owned list itself changes nothing

  const std::string& KeyString() const { return key_; }
  void SetKeyString(std::string_view key) { key_ = std::string(key); }
  bool Sorted() const { return strings_.Sorted(); }
  void SetSorted(bool on) { strings_.SetSorted(on); }
  TDuplicates Duplicates() const { return strings_.Duplicates(); }
  void SetDuplicates(TDuplicates mode) { strings_.SetDuplicates(mode); }
  int Capacity() const { return strings_.Capacity(); }
  void SetCapacity(int capacity) { strings_.SetCapacity(capacity); }

  // The format version read with the lines (0 when the stream had none).
  int StreamVersion() const { return version_; }

  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

  // Lines from a string list or another holder (not its key); anything else
  // raises the assignment error.
  void Assign(const TPersistent* source) override;
  void DefineProperties(TFiler& filer) override;

 protected:
  void AssignTo(TPersistent& dest) const override;

 private:
  void ReadStrData(TReader& reader);
  void WriteStrData(TWriter& writer) const;
  bool StrDataDiffers(const TPersistent* ancestor) const;

  TStringList strings_;
  std::string key_;
  int version_ = 0;
};

}  // namespace zym
