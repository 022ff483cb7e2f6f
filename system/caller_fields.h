#pragma once
// The four caller fields of the last caller, as byte strings.

#include <string>

struct CallerFields {
  std::string name;
  std::string city;
  std::string alias;
  std::string phone;
};
