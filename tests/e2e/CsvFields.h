#pragma once
// A small CSV reader as RFC 4180 has it, for tests that read the meter's log
// back: fields separated by commas, quoted fields may hold commas, doubled
// quotes and line ends. A malformed text gives what it can and a failure.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace csvtest {

// Every record of text; a record's end is LF or CR LF outside quotes.
inline std::vector<std::vector<std::string>> Records(std::string_view text) {
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> record;
  std::string field;
  bool quoted = false, wasQuoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c != '"') {
        field += c;
      } else if (i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else {
        quoted = false;
      }
    } else if (c == '"') {
      EXPECT_TRUE(field.empty() && !wasQuoted) << "a quote inside a field: " << text;
      quoted = wasQuoted = true;
    } else if (c == ',') {
      record.push_back(std::move(field));
      field.clear();
      wasQuoted = false;
    } else if (c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
      if (c == '\r') ++i;
      record.push_back(std::move(field));
      records.push_back(std::move(record));
      field.clear();
      record.clear();
      wasQuoted = false;
    } else {
      field += c;
    }
  }
  EXPECT_FALSE(quoted) << "a quoted field never closed";
  if (!field.empty() || !record.empty() || wasQuoted) {
    record.push_back(std::move(field));
    records.push_back(std::move(record));
  }
  return records;
}

// The fields of a text that holds one record.
inline std::vector<std::string> Fields(std::string_view line) {
  const auto records = Records(line);
  EXPECT_EQ(records.size(), 1u) << line;
  return records.empty() ? std::vector<std::string>{} : records.front();
}

// The meter's log read back: each row after the header as column name (its
// unit in brackets left off) -> field.
using TNamedRow = std::map<std::string, std::string>;
inline std::vector<TNamedRow> NamedRows(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string text(std::istreambuf_iterator<char>(in), {});
  const auto records = Records(text);
  std::vector<TNamedRow> rows;
  for (std::size_t r = 1; r < records.size(); ++r) {
    TNamedRow row;
    for (std::size_t i = 0; i < records.front().size() && i < records[r].size(); ++i) {
      const std::string& column = records.front()[i];
      row[column.substr(0, column.find(" ["))] = records[r][i];
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace csvtest
