// Conversion between the OEM code page the engine stores its texts in and the ANSI code page of
// the class layer and the error box. OEM and ANSI are the process's code pages
// (platform::OemCodePage, platform::AnsiCodePage): 437 and 1252, or 866 and 1251 for a Russian
// user. A character the target page lacks becomes its best fit (an ASCII look-alike or base
// letter); the conversions never fail.
#pragma once

#include <string>

namespace engine {

std::string AnsiToOemStr(const std::string& s);
std::string OemToAnsiStr(const std::string& s);
std::string OemToAnsiStr(std::string&& s);  // the same, in the given string
char AnsiToOemChar(char c);
char OemToAnsiChar(char c);

}  // namespace engine
