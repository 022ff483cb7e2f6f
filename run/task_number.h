#pragma once
// The task number: the command tail with leading spaces skipped, up to the
// first CR or NUL, letters a to z made capitals. Not validated.

#include <string>
#include <string_view>

std::string TaskNumber(std::string_view command_tail);
