/*
 * Reads the named file's version once; the accessors only return that copy.
 */
#include "common/zymVersionInfo.h"

namespace zym {

TzymVersionInfo::TzymVersionInfo(const std::string& fileName) noexcept : version_(ReadFileVersion(fileName)) {}

}  // namespace zym
