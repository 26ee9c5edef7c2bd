#pragma once
// What a persistent object sees of a form reader or writer while it announces
// its streamed, non-published properties (DefineProperties).
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace zym {

class TPersistent;
class TReader;
class TWriter;

class TFiler {
 public:
  using ReadProc = std::function<void(TReader&)>;
  using WriteProc = std::function<void(TWriter&)>;
  using ReadBinaryProc = std::function<void(const std::vector<uint8_t>&)>;
  using WriteBinaryProc = std::function<std::vector<uint8_t>()>;

  virtual ~TFiler() = default;

  // Reading: the procedure runs when the stream holds a property of this
  // name. Writing: the procedure runs when hasData is true, after the name.
  virtual void DefineProperty(std::string_view name, const ReadProc& read, const WriteProc& write,
                              bool hasData) = 0;
  // The value is one block of bytes (a binary value in the stream).
  virtual void DefineBinaryProperty(std::string_view name, const ReadBinaryProc& read,
                                    const WriteBinaryProc& write, bool hasData) = 0;

  // When an object is written as a difference to an ancestor object, that
  // ancestor; otherwise null (always null while reading).
  const TPersistent* Ancestor() const { return ancestor_; }
  void SetAncestor(const TPersistent* ancestor) { ancestor_ = ancestor; }

 private:
  const TPersistent* ancestor_ = nullptr;
};

}  // namespace zym
