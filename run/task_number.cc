/*
 * Copies the tail without trimming its end: " 01 " gives "01 ", and spaces alone give an empty
 * string.
 */
#include "run/task_number.h"

#include "host/dos_names.h"

std::string TaskNumber(std::string_view tail) {
  size_t start = 0;
  while (start < tail.size() && tail[start] == ' ') ++start;
  std::string task;
  for (size_t i = start; i < tail.size(); ++i) {
    const char c = tail[i];
    if (c == '\r' || c == '\0') break;
    task += host::ToUpperAscii(c);
  }
  return task;
}
