#pragma once
// The plug-in's one small exception hierarchy. Errors inside are exceptions;
// every export and host-called handler turns them into result codes.
#include <stdexcept>
#include <string>

namespace zym {

class EzymError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  // The class name shown in logs and error boxes.
  virtual const char* ClassName() const { return "Exception"; }
};

#define ZYM_DECLARE_ERROR(Name, Base)                                   \
  class Name : public Base {                                            \
   public:                                                              \
    using Base::Base;                                                   \
    const char* ClassName() const override { return #Name; }            \
  }

ZYM_DECLARE_ERROR(EAssertionFailed, EzymError);
ZYM_DECLARE_ERROR(EListError, EzymError);
ZYM_DECLARE_ERROR(EFIFOStream, EzymError);
ZYM_DECLARE_ERROR(EOutOfResources, EzymError);
ZYM_DECLARE_ERROR(EVariantError, EzymError);
ZYM_DECLARE_ERROR(EConvertError, EzymError);

// The message of the error being handled, for log lines: its text, or
// "Unknown error" for a thrown value that is no std::exception. Call it
// only inside a catch block.
std::string CurrentErrorMessage();

// Raises EAssertionFailed whose text is the message followed by the source
// position, e.g. "Assertion failure (ParamsList.cpp, line 42)".
[[noreturn]] void AssertionFailed(const char* message, const char* file, int line);

}  // namespace zym

#define ZYM_ASSERT(cond) \
  do { if (!(cond)) ::zym::AssertionFailed("Assertion failure", __FILE__, __LINE__); } while (0)
#define ZYM_FAIL(message) ::zym::AssertionFailed(message, __FILE__, __LINE__)
