/*
 * Checks the platform's code-page conversions and wide-string helpers. The table of byte and text
 * pairs is converted in both directions, once on one thread and again on two threads at the same
 * time. Further tests cover the ANSI code page taken from the settings, characters that have no
 * bytes in the target code page, invalid input bytes, and the rules for buffer sizes and
 * parameters. ToWide and ToBytes make two calls each: the first asks for the needed size, the
 * second fills the string.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/settings.h"
#include "platform/text.h"
#include "windows.h"

namespace {

// The first call, with no output buffer, returns the number of UTF-16 units needed. A size of 0,
// from empty input or a failure, skips the second call and yields an empty string.
std::u16string ToWide(UINT codePage, const std::string& bytes, DWORD flags = 0) {
  int size = MultiByteToWideChar(codePage, flags, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::u16string out(static_cast<size_t>(size), u'\0');
  if (size) MultiByteToWideChar(codePage, flags, bytes.data(), static_cast<int>(bytes.size()), out.data(), size);
  return out;
}

// usedDefault is passed to both calls, so after the second call it reports that call. No default
// character is given, so the code page's own default is used: "?" for 1252, as
// TextThatCannotBeConverted expects.
std::string ToBytes(UINT codePage, const std::u16string& text, BOOL* usedDefault = nullptr) {
  int size = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                 usedDefault);
  std::string out(static_cast<size_t>(size), '\0');
  if (size)
    WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr,
                        usedDefault);
  return out;
}

}  // namespace

struct CodePageCase {
  UINT codePage;
  std::string bytes;
  std::u16string text;
};

// Every pair must convert exactly in both directions. In the last entry, four UTF-8 bytes make one
// code point that is two UTF-16 units.
const CodePageCase kRoundTrips[] = {
    {932, "\x83\x89\x83\x78\x83\x8B", u"ラベル"},
    {932, "KV-5200T \x88\xf3\x8d\xfc", u"KV-5200T 印刷"},
    {932, "\xb1", u"ｱ"},  // half-width katakana, one byte
    {1252, "caf\xe9 \x80", u"café €"},
    {CP_UTF8, "\xe3\x83\xa9\xe3\x83\x99\xe3\x83\xab", u"ラベル"},
    {CP_UTF8, "\xf0\x9f\x96\xa8", u"\U0001F5A8"},  // outside the BMP: a surrogate pair
};

TEST(CodePages, RoundTrips) {
  for (const auto& c : kRoundTrips) {
    EXPECT_EQ(ToWide(c.codePage, c.bytes), c.text) << c.codePage;
    EXPECT_EQ(ToBytes(c.codePage, c.text), c.bytes) << c.codePage;
  }
}

// Threads of the spooler service convert text at the same time.
TEST(CodePages, ThreadsConvertAtOnce) {
  // Atomic because both threads increment it.
  std::atomic<int> wrong{0};
  auto convert = [&] {
    for (int round = 0; round < 50; ++round)
      for (const auto& c : kRoundTrips)
        if (ToWide(c.codePage, c.bytes) != c.text || ToBytes(c.codePage, c.text) != c.bytes) ++wrong;
  };
  std::thread other(convert);
  // The main thread runs the same loop while other is running, so the two convert at the same
  // time.
  convert();
  other.join();
  EXPECT_EQ(wrong, 0);
}

TEST(CodePages, AnsiCodePageIsTheSetting) {
  // 932 is the default setting. The setting is restored at the end so that later tests see 932
  // again.
  EXPECT_EQ(GetACP(), 932u);
  EXPECT_EQ(ToWide(CP_ACP, "\x83\x89"), u"ラ");
  platform::SetAnsiCodePage(1252);
  EXPECT_EQ(ToWide(CP_ACP, "\xe9"), u"é");
  platform::SetAnsiCodePage(932);
}

TEST(CodePages, TextThatCannotBeConverted) {
  BOOL usedDefault = FALSE;
  // Each of the three katakana becomes one "?", while the space and "A" pass through unchanged.
  EXPECT_EQ(ToBytes(1252, u"ラベル A", &usedDefault), "??? A");
  EXPECT_TRUE(usedDefault);
  usedDefault = FALSE;
  EXPECT_EQ(ToBytes(932, u"abc", &usedDefault), "abc");
  EXPECT_FALSE(usedDefault);

  const WCHAR text[] = u"é";
  char out[4];
  // The given "*" replaces é, which has no byte in 932; the result is one byte written.
  EXPECT_EQ(WideCharToMultiByte(932, 0, text, 1, out, sizeof out, "*", &usedDefault), 1);
  EXPECT_EQ(out[0], '*');

  // Invalid input bytes: replacement character, or an error when asked.
  EXPECT_EQ(ToWide(CP_UTF8, "a\xff" "b"), u"a\uFFFDb");
  SetLastError(0);
  // With MB_ERR_INVALID_CHARS, the invalid byte that otherwise becomes U+FFFD makes the whole call
  // fail.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\xff", 2, nullptr, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
  EXPECT_EQ(ToWide(932, "\x83"), u"\uFFFD");  // lead byte cut off at the end
}

TEST(CodePages, BufferAndParameterRules) {
  WCHAR small[2];
  SetLastError(0);
  // "abc" needs 3 units, but only 2 are offered.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 3, small, 2), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // -1 counts the terminator.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, nullptr, 0), 4);
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(12345, 0, "abc", 3, nullptr, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, nullptr, 3, nullptr, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  char narrow[2];
  SetLastError(0);
  // ラ takes two bytes in 932 ("\x83\x89" above), so a 1-byte buffer is too small.
  EXPECT_EQ(WideCharToMultiByte(932, 0, u"ラ", 1, narrow, 1, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST(WideStrings, CopyAndCompare) {
  WCHAR buffer[4];
  // The count includes the terminator: 3 characters are copied, then NUL.
  lstrcpynW(buffer, u"HALBERN", 4);
  EXPECT_EQ(std::u16string(buffer), u"HAL");
  EXPECT_EQ(lstrcmpiW(u"Port_1", u"PORT_1"), 0);
  EXPECT_LT(lstrcmpW(u"A", u"B"), 0);
  EXPECT_TRUE(platform::WideEqualsIgnoreCase(u"XcvPort", u"xcvport"));
  EXPECT_EQ(platform::Utf16ToUtf8(platform::Utf8ToUtf16("ＭＳ 明朝")), "ＭＳ 明朝");
}
