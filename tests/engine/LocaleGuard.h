#pragma once
// Switches the C locale's numeric category for one test and puts it back.

#include <clocale>
#include <string>

inline constexpr const char* CommaLocale = "de_DE.UTF-8";

class TLocaleGuard {
 public:
  TLocaleGuard() : Saved(std::setlocale(LC_NUMERIC, nullptr)) {}
  ~TLocaleGuard() { std::setlocale(LC_NUMERIC, Saved.c_str()); }
  TLocaleGuard(const TLocaleGuard&) = delete;
  TLocaleGuard& operator=(const TLocaleGuard&) = delete;

  bool Use(const char* name) { return std::setlocale(LC_NUMERIC, name) != nullptr; }

 private:
  std::string Saved;
};
