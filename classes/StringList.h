#pragma once
// Ordered list of 8-bit text lines, each with an attached object, optionally
// kept sorted with a policy for duplicates.
#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "classes/Persistent.h"

namespace zym {

// Numbering as published (the string holder's Duplicates property).
enum TDuplicates : uint8_t { dupIgnore = 0, dupAccept = 1, dupError = 2 };

class TStringList : public TPersistent {
 public:
  TStringList() = default;
  ~TStringList() override;
  TStringList(const TStringList&) = delete;
  TStringList& operator=(const TStringList&) = delete;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassType() const override { return StaticClassInfo(); }

  int Count() const { return static_cast<int>(items_.size()); }
  const std::string& Strings(int index) const;  // EStringListError when out of bounds
  const std::string& operator[](int index) const { return Strings(index); }
  void Put(int index, std::string_view text);   // refused on a sorted list
  TObject* Objects(int index) const;
  void PutObject(int index, TObject* object);

  // Add to a sorted list inserts at the sorted place, applying Duplicates:
  // ignore returns the index of the line already there, error raises.
  int Add(std::string_view text) { return AddObject(text, nullptr); }
  int AddObject(std::string_view text, TObject* object);
  void Insert(int index, std::string_view text) { InsertObject(index, text, nullptr); }
  void InsertObject(int index, std::string_view text, TObject* object);  // refused when sorted
  void Delete(int index);
  void Clear();
  void Exchange(int index1, int index2);
  void Move(int curIndex, int newIndex);
  void AddStrings(const TStringList& other);

  int IndexOf(std::string_view text) const;  // -1 when absent
  int IndexOfObject(const TObject* object) const;
  // Binary search of a sorted list: true when found; index is where the text
  // is or would be inserted.
  bool Find(std::string_view text, int& index) const;

  // The lines joined, each followed by CR LF. Setting splits at CR LF, LF or
  // CR; a last line without a break still counts, an empty text gives none.
  std::string Text() const;
  void SetText(std::string_view text);

  // NAME=VALUE lines.
  std::string Names(int index) const;
  std::string Values(std::string_view name) const;
  int IndexOfName(std::string_view name) const;

  bool Sorted() const { return sorted_; }
  void SetSorted(bool sorted);
  TDuplicates Duplicates() const { return duplicates_; }
  void SetDuplicates(TDuplicates mode) { duplicates_ = mode; }
  bool CaseSensitive() const { return caseSensitive_; }
  void SetCaseSensitive(bool on);
  bool OwnsObjects() const { return ownsObjects_; }
  void SetOwnsObjects(bool on) { ownsObjects_ = on; }
  // A hint: it reads back as set (at least Count); only a modest part is
  // reserved at once, so a stored capacity cannot demand a huge block.
  int Capacity() const { return std::max(capacity_, Count()); }
  void SetCapacity(int capacity);  // EStringListError below Count or above kMaxListSize
  static constexpr int kMaxListSize = 134217727;

  void Sort();
  int CompareStrings(std::string_view a, std::string_view b) const;

  // Change notifications; nested BeginUpdate/EndUpdate blocks suppress them
  // and the outermost EndUpdate fires one pair.
  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return updateCount_; }
  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

  void Assign(const TPersistent* source) override;
  void DefineProperties(TFiler& filer) override;  // the lines, as "Strings"

 protected:
  void AssignTo(TPersistent& dest) const override;
  virtual void Changing();
  virtual void Changed();

 private:
  struct Item {
    std::string text;
    TObject* object = nullptr;
  };
  void CheckIndex(int index) const;
  void RequireUnsorted() const;
  void InsertItem(int index, std::string_view text, TObject* object);
  void ReleaseObject(TObject* object);

  std::vector<Item> items_;
  bool sorted_ = false;
  TDuplicates duplicates_ = dupIgnore;
  bool caseSensitive_ = false;
  bool ownsObjects_ = false;
  int updateCount_ = 0;
  int capacity_ = 0;
};

}  // namespace zym
