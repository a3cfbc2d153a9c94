#include <windows.h>

#include <mutex>

#include "ChildProcess.h"

namespace {

// The job every child joins. Its handle is never closed: the system closes it when this process
// ends, however it ends, and the job then ends every child still in it.
HANDLE ChildJob() {
  static const HANDLE job = [] {
    HANDLE created = CreateJobObjectA(nullptr, nullptr);
    if (created == nullptr) return created;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(created, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    return created;
  }();
  return job;
}

// One argument as the C runtime's command-line parser reads it back: quoted when it holds a
// blank or a quote, backslashes doubled only where a quote follows them.
std::string QuoteArgument(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
  std::string out = "\"";
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, '\\');
  return out + "\"";
}

// The system's words for the last error ("Access is denied."), its number where it has none.
std::string LastErrorText() {
  const DWORD code = GetLastError();
  char text[512] = {};
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                           sizeof text, nullptr);
  while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == ' ')) --n;
  if (n == 0) return "Windows error " + std::to_string(code);
  return std::string(text, n);
}

class Win32ChildProcess : public ChildProcess {
 public:
  Win32ChildProcess(HANDLE process, HANDLE errorRead) : m_process(process), m_errorRead(errorRead) {}
  ~Win32ChildProcess() override {
    Kill();
    Reap();
    CloseHandle(m_process);
    CloseHandle(m_errorRead);
  }

  size_t ReadError(char* buffer, size_t size) override {
    DWORD n = 0;
    if (!ReadFile(m_errorRead, buffer, static_cast<DWORD>(size), &n, nullptr)) return 0;
    return n;
  }

  void Terminate() override { Kill(); }
  int Wait() override { return Reap(); }

 private:
  void Kill() {
    if (WaitForSingleObject(m_process, 0) == WAIT_TIMEOUT) TerminateProcess(m_process, 143);
  }

  int Reap() {
    WaitForSingleObject(m_process, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(m_process, &code);
    return static_cast<int>(code);
  }

  HANDLE m_process;
  HANDLE m_errorRead;
};

}  // namespace

std::unique_ptr<ChildProcess> ChildProcess::Start(const std::vector<std::string>& args, const std::string& outPath,
                                                  std::string& error) {
  std::string commandLine;
  for (const std::string& a : args) commandLine += (commandLine.empty() ? "" : " ") + QuoteArgument(a);

  // Children are started one after another, even from several threads: each handle is made
  // inheritable only for its own CreateProcess, so no child holds another one's pipe open.
  static std::mutex oneAtATime;
  std::lock_guard<std::mutex> lock(oneAtATime);
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE out = CreateFileA(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) {
    error = LastErrorText();
    return nullptr;
  }
  HANDLE errorRead = nullptr;
  HANDLE errorWrite = nullptr;
  if (!CreatePipe(&errorRead, &errorWrite, &inherit, 0)) {
    error = LastErrorText();
    CloseHandle(out);
    return nullptr;
  }
  SetHandleInformation(errorRead, HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out;
  startup.hStdError = errorWrite;
  PROCESS_INFORMATION info{};
  // Started suspended, so that it runs only once it is in the job. A window program has no
  // console; its children then get none either, rather than a console window each.
  const DWORD flags = CREATE_SUSPENDED | (GetConsoleWindow() == nullptr ? CREATE_NO_WINDOW : 0);
  const BOOL started = CreateProcessA(args[0].c_str(), &commandLine[0], nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                                      &startup, &info);
  if (!started) error = LastErrorText();
  CloseHandle(out);
  CloseHandle(errorWrite);
  if (!started) {
    CloseHandle(errorRead);
    return nullptr;
  }
  // Outside the job (a system without nested jobs) it still runs; it then outlives a killed parent.
  if (ChildJob() != nullptr) AssignProcessToJobObject(ChildJob(), info.hProcess);
  ResumeThread(info.hThread);
  CloseHandle(info.hThread);
  return std::make_unique<Win32ChildProcess>(info.hProcess, errorRead);
}

// The job ends the children; nothing for the child to do.
bool TieToStartingProcess() { return true; }

std::string OwnProgramPath(const char* argv0) {
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  return n > 0 && n < sizeof path ? std::string(path, n) : std::string(argv0);
}
