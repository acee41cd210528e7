/*
 * Holds the engine's last error code and message and turns codes into text. SetError stores a code
 * and its message and, with AbortOnError on, passes control to ReportError at once. ReportError
 * either calls UserErrorProc or shows the code's text with the message and halts the program with
 * that code. GetErrorMsg hands the pending message out once and clears it. ResetErrorState
 * restores the start values these globals are defined with.
 */
#include "engine/error.h"

#include <string>

#include "engine/utils.h"
#include "platform/core/halt.h"

namespace engine {

// 0 means no error: ErrorText gives an empty string for it and ReportError shows nothing.
uint16_t ErrorCode = 0;
std::string ErrorMsg;
// Set by SetError and ReportError and cleared to 0 by GetErrorMsg, so it is non-zero only while a
// message is waiting to be read.
uint16_t LastReportedError = 0;
// On by default, so every SetError ends in ReportError unless a caller turns it off.
bool AbortOnError = true;
// When set, ReportError calls only this procedure: no message box and no halt, even when ErrorCode
// is 0.
ErrorProc UserErrorProc = nullptr;

namespace {

struct ErrorEntry {
  uint16_t code;
  const char* text;
};

// Every code with a text of its own; codes 1203-1299 share "Network Error" and every other
// code reads "Undefined error".
constexpr ErrorEntry kErrorTexts[] = {
    {1, "Invalid DOS function code"},
    {2, "File not found"},
    {3, "Path not found"},
    {4, "Too many open files"},
    {5, "File access denied"},
    {6, "Invalid file handle"},
    {8, "Not enough memory"},
    {9, "Memory block address invalid"},
    {10, "Environment invalid"},
    {11, "Format invalid"},
    {12, "Invalid file access code"},
    {13, "Data invalid"},
    {14, "Unknown unit"},
    {15, "Invalid drive number"},
    {16, "Cannot remove current directory"},
    {17, "Cannot rename across drives"},
    {18, "Too many open files"},
    {19, "Disk write-protected"},
    {20, "Unknown unit"},
    {21, "Drive not ready"},
    {22, "Unknown command"},
    {23, "CRC error in data"},
    {24, "Bad drive request structure length"},
    {25, "Disk seek error"},
    {26, "Unknown media type"},
    {27, "Disk sector not found"},
    {28, "Printer out of paper"},
    {29, "Device write fault"},
    {30, "Device read fault"},
    {31, "General failure"},
    {32, "File sharing violation"},
    {33, "File lock violation"},
    {34, "Disk change invalid"},
    {35, "File Control Block unavailable"},
    {36, "File sharing buffer overflow"},
    {50, "Unsupported network request"},
    {51, "Remote machine not listening"},
    {52, "Duplicate name on network"},
    {53, "Network name not found"},
    {54, "Network busy"},
    {55, "Device no longer exists on network"},
    {56, "Net-Bios command limit exceeded"},
    {57, "Error in network adapter hardware"},
    {58, "Incorrect response from network"},
    {59, "Unexpected network error"},
    {60, "Remote adapter incompatible"},
    {100, "Disk read error"},
    {101, "Disk write error (probable cause: Disk Full)."},
    {102, "File not assigned"},
    {103, "File not open"},
    {104, "File not open for input"},
    {105, "File not open for output"},
    {106, "Invalid numeric format"},
    {150, "Disk write-protected"},
    {151, "Unknown unit"},
    {152, "Drive not ready"},
    {153, "Unknown command"},
    {154, "CRC error in data"},
    {155, "Bad drive request structure length"},
    {156, "Disk seek error"},
    {157, "Unknown media type"},
    {158, "Disk sector not found"},
    {159, "Printer out of paper"},
    {160, "Device write fault"},
    {161, "Device read fault"},
    {162, "File sharing violation"},
    {200, "Division by zero error"},
    {201, "Range check error"},
    {202, "Stack overflow error"},
    {203, "Heap overflow error"},
    {204, "Invalid pointer operation"},
    {205, "Floating point overflow"},
    {206, "Floating point underflow"},
    {207, "Invalid floating point operation"},
    {208, "Overlay-manager not installed"},
    {209, "Overlay file read error"},
    {210, "Not a dBASE data file"},
    {211, "Invalid database field type encountered"},
    {212, "Request beyond range"},
    {213, "End of file found unexpectedly"},
    {214, "File already in use"},
    {215, "No database in use"},
    {216, "GP Fault"},
    {217, "Insufficient memory"},
    {218, "Invalid pointer specified"},
    {219, "Cannot duplicate file handle"},
    {220, "Invalid parameter"},
    {221, "Index file not open"},
    {222, "Corrupted index file"},
    {223, "Index version mismatch"},
    {224, "Cyclical relationship detected"},
    {225, "Exclusive Use() required"},
    {226, "BROWSE not active"},
    {227, "Insufficient disk space "},
    {228, "Unbalanced Push/Pop operation "},
    {229, "dBASE IV memo files not supported"},
    {230, "No dBASE memory variables loaded"},
    {231, "Screen library not open"},
    {239, "Missing colon in time"},
    {240, "Non-numeric character in time"},
    {241, "Invalid time specified"},
    {242, "Negative time specified"},
    {243, "TimeDiff result negative"},
    {254, "Wendal internal error"},
    {266, "Invalid size"},
    {1003, "Invalid memo address"},
    {1004, "Disk full"},
    {1005, "Memo file write error"},
    {1007, "Memo file is already open"},
    {1012, "Insufficient disk space to pack memo file"},
    {1017, "Cannot lock memo file"},
    {1018, "Cannot unlock memo file"},
    {1019, "Invalid memo operation: database not open or no memo field in database"},
    {1100, "Not a valid operation on Linked List"},
    {1101, "Virtual File Manager Unit not Linked in"},
    {1102, "Virtual File Memory Management Error"},
    {1103, "Invalid Operation "},
    {1200, "Record not locked"},
    {1201, "File not locked"},
    {1202,
     "Semaphore file error. Possible solutions: log into network or load SHARE.EXE before "
     "running Windows"},
    {1300, "File format not supported"},
};

}  // namespace

// A linear search of kErrorTexts; only codes missing from it reach the range test. For example,
// 1250 gives "Network Error", 1300 has its own entry, and 232 gives "Undefined error".
const char* ErrorTableText(uint16_t code) {
  for (const ErrorEntry& e : kErrorTexts) {
    if (e.code == code) return e.text;
  }
  if (code >= 1203 && code <= 1299) return "Network Error";
  return "Undefined error";
}

// For example, code 212 gives "Error # 212 (Request beyond range)", converted from OEM to ANSI
// characters.
std::string ErrorText(uint16_t code) {
  if (code == 0) return {};
  std::string text = "Error # " + std::to_string(code) + " (" + ErrorTableText(code) + ")";
  return OemToAnsiStr(text);
}

// The message replaces any earlier one that was not yet read.
void SetError(uint16_t code, const std::string& msg) {
  ErrorCode = code;
  LastReportedError = code;
  ErrorMsg = msg;
  if (AbortOnError) ReportError();
}

// LastReportedError takes the current code before UserErrorProc runs, so that procedure sees it.
void ReportError() {
  LastReportedError = ErrorCode;
  if (UserErrorProc) {
    UserErrorProc();
    return;
  }
  // Only reached without UserErrorProc; an error code of 0 returns without halting.
  if (ErrorCode == 0) return;
  std::string text = ErrorText(ErrorCode) + "\r\n" + GetErrorMsg();
  // The code's text and the pending message are joined by a line break and cut to 255 characters.
  if (text.size() > 255) text.resize(255);
  // The halt code is taken before the message box is shown.
  uint16_t code = ErrorCode;
  platform::ShowMessage(text, "Program halted.", platform::kIconStop, platform::kButtonsOk);
  platform::Halt(code);
}

// Reading consumes the message: a second call returns an empty string until SetError stores a new
// one.
std::string GetErrorMsg() {
  std::string result = OemToAnsiStr(ErrorMsg);
  ErrorMsg.clear();
  LastReportedError = 0;
  return result;
}

// Throws EWendalError with the message and leaves ErrorCode, ErrorMsg and LastReportedError
// unchanged.
void RaiseEngineError(const std::string& msg) { throw EWendalError(msg); }

// Restores the same start values the globals are defined with, AbortOnError on and no user
// procedure included.
void ResetErrorState() {
  ErrorCode = 0;
  ErrorMsg.clear();
  LastReportedError = 0;
  AbortOnError = true;
  UserErrorProc = nullptr;
}

}  // namespace engine
