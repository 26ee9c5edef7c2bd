#pragma once
namespace zym {

// Registers, once per process, the custom translators every translator
// relies on: Unicode string lists (property level) and text-resource
// components (component level, name "*").
void RegisterStandardCustomTranslators();

}  // namespace zym
