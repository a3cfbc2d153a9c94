#include "KillAtCall.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int g_killAt = 0;
int g_calls = 0;
std::vector<const char*>* g_names = nullptr;  // the calls in order, when listing

void BeforeCall(const char* name) {
  if (++g_calls == g_killAt) TerminateProcess(GetCurrentProcess(), 137);
  if (g_names != nullptr) g_names->push_back(name);
}

// A kill after the last call: the save done, the process not yet ended.
void KillAfterLastCall() {
  if (g_killAt == g_calls + 1) TerminateProcess(GetCurrentProcess(), 137);
}

void ListCalls() {
  for (const char* name : *g_names) std::printf("%s\n", name);
  std::fflush(stdout);
}

// Points the main module's import of kernel32's `name` at `hook`; returns what it pointed at.
void* PatchImport(const char* name, void* hook) {
  auto* base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
  const auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  for (auto* module = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); module->Name != 0;
       ++module) {
    if (_stricmp(reinterpret_cast<const char*>(base + module->Name), "kernel32.dll") != 0) continue;
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + module->OriginalFirstThunk);
    auto* addresses = reinterpret_cast<IMAGE_THUNK_DATA*>(base + module->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++addresses) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(byName->Name), name) != 0) continue;
      DWORD protection = 0;
      VirtualProtect(&addresses->u1.Function, sizeof(void*), PAGE_READWRITE, &protection);
      // The import table holds addresses as integers.
      void* original = reinterpret_cast<void*>(addresses->u1.Function);  // NOLINT(performance-no-int-to-ptr)
      addresses->u1.Function = reinterpret_cast<ULONG_PTR>(hook);
      VirtualProtect(&addresses->u1.Function, sizeof(void*), protection, &protection);
      return original;
    }
  }
  return nullptr;
}

// One hook per imported function: counts the call, then makes it.
template <int I, typename R, typename... A>
void Hook(const char* name, R(WINAPI*)(A...)) {
  static const char* s_name;
  static R(WINAPI * s_original)(A...);
  struct Wrapper {
    static R WINAPI Call(A... arguments) {
      BeforeCall(s_name);
      return s_original(arguments...);
    }
  };
  s_name = name;
  void* original = PatchImport(name, reinterpret_cast<void*>(&Wrapper::Call));
  if (original == nullptr) return;  // not imported: the program never calls it
  s_original = reinterpret_cast<R(WINAPI*)(A...)>(original);
}

}  // namespace

void KillAtCall(int n) {
  g_killAt = n;
  if (n == 0) {
    g_names = new std::vector<const char*>;
    std::atexit(ListCalls);
  } else {
    std::atexit(KillAfterLastCall);
  }
  // The calls that change a file or a folder, and the close that ends a write.
  Hook<0>("CreateFileA", &CreateFileA);
  Hook<1>("WriteFile", &WriteFile);
  Hook<2>("FlushFileBuffers", &FlushFileBuffers);
  Hook<3>("CloseHandle", &CloseHandle);
  Hook<4>("SetFileTime", &SetFileTime);
  Hook<5>("MoveFileExA", &MoveFileExA);
  Hook<6>("DeleteFileA", &DeleteFileA);
  Hook<7>("CreateDirectoryA", &CreateDirectoryA);
  Hook<8>("RemoveDirectoryA", &RemoveDirectoryA);
}
