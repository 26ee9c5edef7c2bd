// TXmlTree::Parse over the system's XmlLite reader. The 8-bit text is handed
// to the reader as UTF-8 and every name, text and value comes back in the
// code page. Document type declarations are refused, as the reader's
// default is. The reader's entry points are looked up in xmllite.dll at
// first use, since the cross compilers carry no import library for it.
#include <windows.h>
#include <ole2.h>
#include <xmllite.h>

#include <string>
#include <vector>

#include "base/zymFormat.h"
#include "platform/AnsiText.h"
#include "platform/xml/XmlTree.h"

namespace zym {

namespace {

template <typename T>
class TComPtr {
 public:
  TComPtr() = default;
  TComPtr(const TComPtr&) = delete;
  TComPtr& operator=(const TComPtr&) = delete;
  ~TComPtr() {
    if (p_) p_->Release();
  }
  T** operator&() { return &p_; }
  T* operator->() const { return p_; }
  T* get() const { return p_; }

 private:
  T* p_ = nullptr;
};

using TCreateXmlReader = HRESULT(WINAPI*)(REFIID, void**, IMalloc*);
using TCreateXmlReaderInput = HRESULT(WINAPI*)(IUnknown*, IMalloc*, LPCWSTR, BOOL, LPCWSTR, IXmlReaderInput**);

struct TXmlLite {
  TCreateXmlReader CreateReader = nullptr;
  TCreateXmlReaderInput CreateInput = nullptr;
};

const TXmlLite& XmlLite() {
  static const TXmlLite entries = [] {
    TXmlLite e;
    if (HMODULE module = LoadLibraryW(L"xmllite.dll")) {
      e.CreateReader = reinterpret_cast<TCreateXmlReader>(
          reinterpret_cast<void*>(GetProcAddress(module, "CreateXmlReader")));
      e.CreateInput = reinterpret_cast<TCreateXmlReaderInput>(
          reinterpret_cast<void*>(GetProcAddress(module, "CreateXmlReaderInputWithEncodingName")));
    }
    return e;
  }();
  if (!entries.CreateReader || !entries.CreateInput) throw EXmlError("The XML reader (xmllite.dll) is not available");
  return entries;
}

void Check(HRESULT hr, IXmlReader* reader) {
  if (SUCCEEDED(hr)) return;
  UINT line = 0, column = 0;
  if (reader) {
    reader->GetLineNumber(&line);
    reader->GetLinePosition(&column);
  }
  throw EXmlError(Format("XML error 0x%.8X at line %u, column %u", static_cast<unsigned>(hr), line, column));
}

std::string Ansi(const WCHAR* text, UINT length) {
  return WideToAnsi(std::u16string_view(reinterpret_cast<const char16_t*>(text), length));
}

std::string CurrentName(IXmlReader* reader) {
  const WCHAR* name = nullptr;
  UINT length = 0;
  Check(reader->GetQualifiedName(&name, &length), reader);
  return Ansi(name, length);
}

std::string CurrentValue(IXmlReader* reader) {
  const WCHAR* value = nullptr;
  UINT length = 0;
  Check(reader->GetValue(&value, &length), reader);
  return Ansi(value, length);
}

void ReadAttributes(TXmlTree& tree, size_t index, IXmlReader* reader) {
  HRESULT hr = reader->MoveToFirstAttribute();
  while (hr == S_OK) {
    tree.Node(index).Attributes.emplace_back(CurrentName(reader), CurrentValue(reader));
    hr = reader->MoveToNextAttribute();
  }
  Check(hr, reader);
}

// The reader's default limit is 256 levels.
constexpr LONG_PTR kMaxDepth = 1 << 20;

[[noreturn]] void RaiseBesideDocumentElement(IXmlReader* reader, const char* what) {
  UINT line = 0, column = 0;
  reader->GetLineNumber(&line);
  reader->GetLinePosition(&column);
  throw EXmlError(Format("XML error: %s beside the document element at line %u, column %u", what, line, column));
}

// Text or a second element beside the document element is refused here, not
// left to the reader: not every XmlLite refuses them.
void CopyElements(TXmlTree& tree, IXmlReader* reader) {
  std::vector<size_t> open;  // tree indexes of the elements not yet ended
  bool hadDocumentElement = false;
  XmlNodeType type;
  HRESULT hr;
  while ((hr = reader->Read(&type)) == S_OK) {
    if (open.empty() && (type == XmlNodeType_Text || type == XmlNodeType_CDATA))
      RaiseBesideDocumentElement(reader, "text");
    switch (type) {
      case XmlNodeType_Element: {
        if (open.empty() && hadDocumentElement) RaiseBesideDocumentElement(reader, "a second element");
        hadDocumentElement = true;
        const bool empty = reader->IsEmptyElement();
        const size_t index = tree.Open(CurrentName(reader));
        ReadAttributes(tree, index, reader);
        if (empty) tree.Close(index);
        else open.push_back(index);
        break;
      }
      case XmlNodeType_EndElement:
        if (!open.empty()) {
          tree.Close(open.back());
          open.pop_back();
        }
        break;
      case XmlNodeType_Text:
      case XmlNodeType_CDATA:
        tree.Node(open.back()).Text += CurrentValue(reader);
        break;
      default:
        break;
    }
  }
  Check(hr, reader);
}

}  // namespace

// The reader checks the document as a whole (text or a second element beside
// the document element is an error of its own); a text without any element
// never reaches it, since it would refuse that too.
TXmlTree TXmlTree::Parse(std::string_view ansiText) {
  TXmlTree tree;
  if (!HoldsNoElement(ansiText)) {
    // Text before the document element; not every XmlLite reports it.
    const size_t first = ansiText.find_first_not_of(" \t\r\n");
    if (ansiText[first] != '<') throw EXmlError("XML error: text before the document element at line 1");
    const std::string utf8 = AnsiToUtf8(ansiText);
    TComPtr<IStream> stream;
    Check(CreateStreamOnHGlobal(nullptr, TRUE, &stream), nullptr);
    ULONG written = 0;
    Check(stream->Write(utf8.data(), static_cast<ULONG>(utf8.size()), &written), nullptr);
    LARGE_INTEGER start{};
    Check(stream->Seek(start, STREAM_SEEK_SET, nullptr), nullptr);
    const TXmlLite& xmlLite = XmlLite();
    TComPtr<IXmlReaderInput> input;
    Check(xmlLite.CreateInput(stream.get(), nullptr, L"utf-8", TRUE, nullptr, &input), nullptr);
    TComPtr<IXmlReader> reader;
    Check(xmlLite.CreateReader(__uuidof(IXmlReader), reinterpret_cast<void**>(&reader), nullptr), nullptr);
    // Nesting as deep as the text allows: the tree is built without recursion.
    Check(reader->SetProperty(XmlReaderProperty_MaxElementDepth, kMaxDepth), reader.get());
    Check(reader->SetInput(input.get()), reader.get());
    CopyElements(tree, reader.get());
  }
  tree.CloseDocument(false);
  return tree;
}

}  // namespace zym
