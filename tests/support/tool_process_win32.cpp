// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include <windows.h>

#include <string>

#include "platform/win32_names.h"
#include "support/tool_process.h"

namespace startoffset::testing {
namespace {

// A run still going after these 120 seconds is terminated and reported with finished left false.
constexpr DWORD time_limit_ms = 120000;

// One argument as the runtime's argument splitting reads it back.
void append_quoted(std::string& line, const std::string& argument) {
  // An empty argument needs the quotes too: written bare, it would vanish from the line and shift
  // the arguments after it.
  if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) {
    line += argument;
    return;
  }
  line += '"';
  // Backslashes are held back until the next character is known, since they are special only
  // before a quote.
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // The run is doubled and one more backslash escapes the quote: one backslash and a quote
    // become three backslashes and a quote. Before other characters the run stays as it is.
    if (c == '"') line.append(backslashes * 2 + 1, '\\');
    else line.append(backslashes, '\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, '\\');
  line += '"';
}

HANDLE inheritable_file(const std::wstring& path, DWORD access, DWORD disposition) {
  // TRUE marks the handle inheritable; the child receives it because CreateProcessW is also told
  // to inherit handles.
  SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, TRUE};
  return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes,
                     disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

bool tool_output_supported(ToolOutput output) {
  return output == ToolOutput::file || output == ToolOutput::closed;
}

ToolRun run_tool(const std::filesystem::path& directory, const std::vector<std::string>& arguments,
                 ToolOutput output, Program program) {
  // Names as the system spells them, whatever the ANSI code page holds.
  const std::wstring out_path = directory.wstring() + L".stdout";
  const std::wstring err_path = directory.wstring() + L".stderr";
  ToolRun run;

  std::string line;
  append_quoted(line, program == Program::batch ? STARTOFFSET_BATCH_PATH : STARTOFFSET_TOOL_PATH);
  for (const auto& argument : arguments) {
    line += ' ';
    append_quoted(line, argument);
  }

  const HANDLE in = inheritable_file(L"NUL", GENERIC_READ, OPEN_EXISTING);
  const HANDLE out = output == ToolOutput::file
                         ? inheritable_file(out_path, GENERIC_WRITE, CREATE_ALWAYS)
                         : INVALID_HANDLE_VALUE;
  const HANDLE err = inheritable_file(err_path, GENERIC_WRITE, CREATE_ALWAYS);

  // A writable buffer, because CreateProcessW may change the command line it is given. With no
  // application name passed, it takes the program from the first word of this line.
  std::wstring wide_line = wide_name(line).value_or(L"");
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  const std::wstring dir = directory.wstring();
  // A start that fails is tried again a few times: under wine on a busy
  // machine a start now and then fails by itself, which says nothing about
  // the program.
  BOOL started = FALSE;
  DWORD start_error = 0;
  for (int attempt = 0; attempt < 5 && started == FALSE; ++attempt) {
    if (attempt > 0) Sleep(200);
    started = CreateProcessW(nullptr, wide_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                             dir.c_str(), &startup, &process);
    // Read at once, before a later call can overwrite it; after several failures the last error is
    // the one reported.
    if (started == FALSE) start_error = GetLastError();
  }
  // The child has its own copies by now, so these are closed whether or not the start succeeded.
  CloseHandle(in);
  if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
  CloseHandle(err);
  if (started == FALSE) {
    run.err = "the program could not be started: error " + std::to_string(start_error);
    return run;
  }

  if (WaitForSingleObject(process.hProcess, time_limit_ms) == WAIT_OBJECT_0) {
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    run.finished = true;
    // Codes with the top bit set come out negative: 0xC0000005 becomes -1073741819.
    run.status = static_cast<int>(code);
  } else {
    TerminateProcess(process.hProcess, 99);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  run.out = read_file(std::filesystem::path(out_path));
  run.err = read_file(std::filesystem::path(err_path));
  return run;
}

}  // namespace startoffset::testing
