// SPDX-License-Identifier: MIT
#pragma once

// Windows only: a throwaway registry for one test. The process's
// HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER are redirected (RegOverridePredefKey)
// to the keys "machine" and "user" below
// HKEY_CURRENT_USER\Software\Tessaline Test <process>-<n>, so that the
// library's fixed paths ("Software\Tessaline\...") land there and the real
// settings of the machine are never read or touched. The test fills the keys
// through the registry API from the same registry-editor export text that
// the Linux settings store reads; everything is deleted afterwards.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "osdep/win32/WindowsSupport.h"

namespace tl::kestrel::testsupport {

class ThrowawayRegistry {
 public:
  ThrowawayRegistry() {
    static unsigned s_count = 0;
    // One key of its own directly below Software, shared with no other test
    // program running at the same time; one left behind by a program that
    // died with the same process number is cleared first.
    m_path = L"Software\\Tessaline Test " + std::to_wstring(::GetCurrentProcessId()) + L"-" +
             std::to_wstring(++s_count);
    ::RegDeleteTreeW(HKEY_CURRENT_USER, m_path.c_str());
    m_machine = Create(HKEY_CURRENT_USER, m_path + L"\\machine");
    m_user = Create(HKEY_CURRENT_USER, m_path + L"\\user");
    EXPECT_EQ(ERROR_SUCCESS, ::RegOverridePredefKey(HKEY_LOCAL_MACHINE, m_machine));
    EXPECT_EQ(ERROR_SUCCESS, ::RegOverridePredefKey(HKEY_CURRENT_USER, m_user));
  }
  ~ThrowawayRegistry() {
    ::RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    ::RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
    if (m_machine != nullptr) ::RegCloseKey(m_machine);
    if (m_user != nullptr) ::RegCloseKey(m_user);
    // The key itself goes too.
    EXPECT_EQ(ERROR_SUCCESS, ::RegDeleteTreeW(HKEY_CURRENT_USER, m_path.c_str()));
  }
  ThrowawayRegistry(const ThrowawayRegistry&) = delete;
  ThrowawayRegistry& operator=(const ThrowawayRegistry&) = delete;

  // A key that an import named: below the machine root or the user root.
  struct NamedKey {
    bool machine;
    std::wstring path;
  };

  // Writes the keys and values of a registry-editor export (version 5.00,
  // UTF-8 or ASCII): [key] lines below HKEY_LOCAL_MACHINE or
  // HKEY_CURRENT_USER, and "name"= or @= lines with "text", dword:, hex: or
  // hex(n): data, continued over lines ending in a backslash. Returns the
  // keys it named.
  std::vector<NamedKey> Import(const std::string& text) {
    std::vector<NamedKey> named;
    std::string body = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? text.substr(3) : text;
    HKEY key = nullptr;
    int number = 0;
    for (const std::string& line : Lines(body)) {
      ++number;
      SCOPED_TRACE("line " + std::to_string(number) + ": " + line);
      if (number == 1 || line.empty() || line[0] == ';') continue;  // header, blanks, comments
      if (line[0] == '[') {
        if (key != nullptr) ::RegCloseKey(key);
        key = OpenKeyLine(line, named);
        continue;
      }
      EXPECT_NE(nullptr, key) << "a value before any key";
      if (key != nullptr) SetValueLine(key, line);
    }
    if (key != nullptr) ::RegCloseKey(key);
    return named;
  }

  // Deletes keys an earlier import named, with everything below them.
  void Delete(const std::vector<NamedKey>& keys) {
    for (const NamedKey& key : keys) {
      HKEY root = key.machine ? m_machine : m_user;
      if (key.path.empty()) continue;  // a root stays
      ::RegDeleteTreeW(root, key.path.c_str());
      ::RegDeleteKeyW(root, key.path.c_str());
    }
  }

 private:
  static HKEY Create(HKEY root, const std::wstring& path) {
    HKEY key = nullptr;
    const LONG error = ::RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                         KEY_ALL_ACCESS, nullptr, &key, nullptr);
    EXPECT_EQ(ERROR_SUCCESS, error) << "cannot create a test key";
    return error == ERROR_SUCCESS ? key : nullptr;
  }

  static std::wstring Utf16(const std::string& utf8) {
    if (utf8.empty()) return std::wstring();
    const int count =
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(count), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], count);
    return wide;
  }

  // The logical lines: line ends removed, continuation lines joined.
  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string current;
    bool continuing = false;
    std::size_t at = 0;
    while (at <= text.size()) {
      std::size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(at, end - at);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (continuing) {
        const std::size_t first = line.find_first_not_of(" \t");
        line.erase(0, first == std::string::npos ? line.size() : first);
      }
      continuing = !line.empty() && line.back() == '\\';
      if (continuing) line.pop_back();
      current += line;
      if (!continuing) {
        lines.push_back(current);
        current.clear();
      }
      at = end + 1;
    }
    if (!current.empty()) lines.push_back(current);
    return lines;
  }

  HKEY OpenKeyLine(const std::string& line, std::vector<NamedKey>& named) {
    EXPECT_EQ(']', line.back());
    const std::string path = line.substr(1, line.size() - 2);
    const std::size_t split = path.find('\\');
    const std::string root = path.substr(0, split);
    const std::string rest = split == std::string::npos ? std::string() : path.substr(split + 1);
    HKEY base = root == "HKEY_LOCAL_MACHINE"  ? m_machine
                : root == "HKEY_CURRENT_USER" ? m_user
                                              : nullptr;
    EXPECT_NE(nullptr, base) << "only the machine and user roots are redirected";
    if (base == nullptr) return nullptr;
    named.push_back(NamedKey{base == m_machine, Utf16(rest)});
    return Create(base, Utf16(rest));
  }

  // Reads a quoted text with the \\ and \" escapes from `line` at `at`.
  static std::string Quoted(const std::string& line, std::size_t& at) {
    std::string text;
    EXPECT_EQ('"', line[at]);
    for (++at; at < line.size() && line[at] != '"'; ++at) {
      if (line[at] == '\\' && at + 1 < line.size()) ++at;
      text += line[at];
    }
    EXPECT_LT(at, line.size()) << "unterminated text";
    ++at;  // the closing quote
    return text;
  }

  static void SetValueLine(HKEY key, const std::string& line) {
    std::size_t at = 0;
    const std::string name = line[0] == '@' ? (++at, std::string()) : Quoted(line, at);
    ASSERT_EQ('=', line[at]);
    const std::string data = line.substr(at + 1);
    DWORD type = REG_SZ;
    std::vector<BYTE> bytes;
    if (!data.empty() && data[0] == '"') {
      std::size_t from = 0;
      std::wstring text = Utf16(Quoted(data, from));
      const BYTE* raw = reinterpret_cast<const BYTE*>(text.c_str());
      bytes.assign(raw, raw + (text.size() + 1) * sizeof(wchar_t));
    } else if (data.compare(0, 6, "dword:") == 0) {
      type = REG_DWORD;
      const std::uint32_t value =
          static_cast<std::uint32_t>(std::stoul(data.substr(6), nullptr, 16));
      for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<BYTE>(value >> shift));
    } else if (data.compare(0, 3, "hex") == 0) {
      std::size_t colon = data.find(':');
      ASSERT_NE(std::string::npos, colon);
      type =
          data[3] == '(' ? static_cast<DWORD>(std::stoul(data.substr(4), nullptr, 16)) : REG_BINARY;
      for (std::size_t from = colon + 1; from < data.size();) {
        std::size_t comma = data.find(',', from);
        if (comma == std::string::npos) comma = data.size();
        bytes.push_back(
            static_cast<BYTE>(std::stoul(data.substr(from, comma - from), nullptr, 16)));
        from = comma + 1;
      }
    } else {
      FAIL() << "unknown data";
    }
    const std::wstring wideName = Utf16(name);
    ASSERT_EQ(ERROR_SUCCESS, ::RegSetValueExW(key, wideName.c_str(), 0, type,
                                              bytes.empty() ? nullptr : bytes.data(),
                                              static_cast<DWORD>(bytes.size())));
  }

  std::wstring m_path;
  HKEY m_machine = nullptr;
  HKEY m_user = nullptr;
};

}  // namespace tl::kestrel::testsupport
