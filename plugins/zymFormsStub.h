#pragma once
// The live data modules of this library. Stored forms refer to a module by
// its name ("Module.Component"), so while the library is loaded a global
// component finder answers with the live module of that name, ignoring case.
namespace zym {

class TDataModule;

// Registers the finder. Called at library load, before any module exists,
// so that the finder outlives every module the library destroys at unload.
void CreateFormsSupport();

void AddDataModule(TDataModule* module);
void RemoveDataModule(TDataModule* module);

}  // namespace zym
