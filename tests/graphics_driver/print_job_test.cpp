// Printing as an application prints: CreateDCW … EndDoc on a printer of the
// spooler store, through the GDI stand-in and the driver it loads by name.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "driver_fixture.h"
#include "platform/gdi.h"
#include "platform/spooler_store.h"
#include "raster_reference.h"

namespace driver_test {
namespace {

using namespace raster_reference;

constexpr DWORD kUnset = 0xDEADBEEF;

void Append(std::vector<BYTE>& stream, const void* bytes, size_t size) {
  const auto* begin = static_cast<const BYTE*>(bytes);
  stream.insert(stream.end(), begin, begin + size);
}

void AppendFramed(std::vector<BYTE>& stream, const std::vector<BYTE>& record) {
  stream.push_back(0x02);
  Append(stream, record.data(), record.size());
  stream.push_back(0x03);
}

std::vector<BYTE> SpecRecord(const kv::SettingsImage& image, kv::SpecCommand command) {
  std::vector<BYTE> record(kv::kMaxSpecRecordSize);
  record.resize(kv::BuildSpecRecord(image, image.devmode.labelId, command, record.data(), record.size()));
  return record;
}

// The stream of a portrait KV-730Ne page without margins, written out from
// the record layouts: spec record, image block of the page's rows (last row
// first), end of page.
void AppendPage(std::vector<BYTE>& stream, const kv::SettingsImage& image, const Bitmap& page) {
  AppendFramed(stream, SpecRecord(image, kv::SpecCommand::PRS));
  stream.push_back(0x02);
  Append(stream, "73200DTI\0\0\0\0", 12);
  for (const Dots& row : ExpectedRows(page, 0)) {
    std::vector<BYTE> line = EncodeDots(PlaceRow(row, page.width, 0, 80), 80);
    Append(stream, line.data(), line.size());
  }
  stream.push_back(0x03);
  AppendFramed(stream, {'7', '3', '2', '0', '0', 'E', 'O', 'P', '0', '0', '0', '1'});
}

void FillRect(Bitmap& page, ULONG left, ULONG top, ULONG right, ULONG bottom, bool black) {
  for (ULONG y = top; y < std::min(bottom, page.height); ++y)
    for (ULONG x = left; x < std::min(right, page.width); ++x) page.SetBlack(x, y, black);
}

class PrintJobTest : public DriverTest {
 protected:
  void TearDown() override {
    if (hdc_) DeleteDC(hdc_);
    DriverTest::TearDown();
  }
  HDC hdc_ = nullptr;
};

TEST_F(PrintJobTest, AMultiPageJobReachesTheStoreAsThePrescribedRecords) {
  kv::SettingsImage image = Settings(0);
  hdc_ = CreateDCW(nullptr, kPrinters[0], nullptr, nullptr);
  ASSERT_NE(hdc_, nullptr) << GetLastError();
  struct Cap {
    int index, value;
  } caps[] = {{HORZRES, 640},      {VERTRES, 440},      {LOGPIXELSX, 203},      {LOGPIXELSY, 203},
              {PHYSICALWIDTH, 640}, {PHYSICALHEIGHT, 440}, {PHYSICALOFFSETX, 0}, {PHYSICALOFFSETY, 0},
              {BITSPIXEL, 1},       {PLANES, 1},         {NUMCOLORS, 2},         {TECHNOLOGY, DT_RASPRINTER},
              {HORZSIZE, 80},       {VERTSIZE, 55},      {ASPECTXY, 287},        {NUMFONTS, 0}};
  for (const Cap& cap : caps) EXPECT_EQ(GetDeviceCaps(hdc_, cap.index), cap.value) << "index " << cap.index;

  DOCINFOW document = {sizeof(DOCINFOW), u"three labels", nullptr, nullptr, 0};
  int jobId = StartDocW(hdc_, &document);
  ASSERT_GT(jobId, 0) << GetLastError();

  Bitmap first(640, 440), second(640, 440), third(640, 440);
  // Page 1: a black bar with a white hole, and an inverted corner.
  ASSERT_EQ(StartPage(hdc_), 1);
  HGDIOBJ white = SelectObject(hdc_, GetStockObject(BLACK_BRUSH));
  ASSERT_NE(white, nullptr);
  EXPECT_TRUE(PatBlt(hdc_, 10, 20, 300, 50, PATCOPY));
  SelectObject(hdc_, white);
  EXPECT_TRUE(PatBlt(hdc_, 30, 30, 20, 10, PATCOPY));
  EXPECT_TRUE(PatBlt(hdc_, 0, 0, 5, 3, DSTINVERT));
  FillRect(first, 10, 20, 310, 70, true);
  FillRect(first, 30, 30, 50, 40, false);
  FillRect(first, 0, 0, 5, 3, true);
  ASSERT_EQ(EndPage(hdc_), 1);
  // Page 2: a block running over the page's corner, with a brush of the
  // application's own (black: greys are dithered).
  ASSERT_EQ(StartPage(hdc_), 1);
  HBRUSH dark = CreateSolidBrush(RGB(0, 0, 0));
  SelectObject(hdc_, dark);
  EXPECT_TRUE(PatBlt(hdc_, 600, 400, 100, 100, PATCOPY));
  FillRect(second, 600, 400, 700, 500, true);
  ASSERT_EQ(EndPage(hdc_), 1);
  // Page 3: blank.
  ASSERT_EQ(StartPage(hdc_), 1);
  ASSERT_EQ(EndPage(hdc_), 1);
  ASSERT_GT(EndDoc(hdc_), 0);
  EXPECT_TRUE(DeleteDC(hdc_));
  hdc_ = nullptr;
  EXPECT_TRUE(DeleteObject(dark));

  std::vector<BYTE> expected;
  for (const Bitmap* page : {&first, &second, &third}) AppendPage(expected, image, *page);
  AppendFramed(expected, SpecRecord(image, kv::SpecCommand::FES));
  std::vector<BYTE> job = JobBytes(static_cast<DWORD>(jobId));
  EXPECT_EQ(job.size(), expected.size());
  EXPECT_TRUE(job == expected) << "job: " << Commands(ParseStream(job));
}

TEST_F(PrintJobTest, ResetBetweenPagesOnlyAndWithTheNewSettings) {
  kv::SettingsImage landscape = Settings(0);
  landscape.devmode.orientation = DMORIENT_LANDSCAPE;
  landscape.devmode.dm.dmOrientation = DMORIENT_LANDSCAPE;
  hdc_ = CreateDCW(nullptr, kPrinters[0], nullptr, nullptr);
  ASSERT_NE(hdc_, nullptr);
  DOCINFOW document = {sizeof(DOCINFOW), u"reset", nullptr, nullptr, 0};
  int jobId = StartDocW(hdc_, &document);
  ASSERT_GT(jobId, 0);
  ASSERT_EQ(StartPage(hdc_), 1);
  SetLastError(kUnset);
  EXPECT_EQ(ResetDCW(hdc_, &landscape.devmode.dm), nullptr) << "the DEVMODE cannot change inside a page";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  ASSERT_EQ(EndPage(hdc_), 1);
  EXPECT_EQ(ResetDCW(hdc_, &landscape.devmode.dm), hdc_);
  EXPECT_EQ(GetDeviceCaps(hdc_, HORZRES), 440);
  EXPECT_EQ(GetDeviceCaps(hdc_, VERTRES), 640);
  ASSERT_EQ(StartPage(hdc_), 1);
  SelectObject(hdc_, GetStockObject(BLACK_BRUSH));
  EXPECT_TRUE(PatBlt(hdc_, 0, 0, 1, 640, PATCOPY));  // the page's left column
  ASSERT_EQ(EndPage(hdc_), 1);
  ASSERT_GT(EndDoc(hdc_), 0);
  std::vector<Record> records = ParseStream(JobBytes(static_cast<DWORD>(jobId)));
  EXPECT_EQ(Commands(records), "PRS DTI EOP PRS DTI EOP FES") << "the job ends with its feed once";
  ASSERT_EQ(records.size(), 7u);
  // Turned by 90 degrees: the left column is the first line, the whole head.
  Dots first = DecodeLine(records[4].lines[0].data(), 80);
  EXPECT_EQ(std::count(first.begin(), first.end(), 1), 640);
}

TEST_F(PrintJobTest, EscapesReachTheDriver) {
  hdc_ = CreateDCW(nullptr, kPrinters[3], nullptr, nullptr);
  ASSERT_NE(hdc_, nullptr);
  int asked = SETCOPYCOUNT;
  EXPECT_EQ(Escape(hdc_, QUERYESCSUPPORT, sizeof(asked), reinterpret_cast<LPCSTR>(&asked), nullptr), 1);
  asked = PASSTHROUGH;
  EXPECT_EQ(ExtEscape(hdc_, QUERYESCSUPPORT, sizeof(asked), reinterpret_cast<LPCSTR>(&asked), 0, nullptr), 0);
  int copies = 7, reported = 0;
  EXPECT_EQ(Escape(hdc_, SETCOPYCOUNT, sizeof(copies), reinterpret_cast<LPCSTR>(&copies), &reported), 1);
  EXPECT_EQ(reported, 7);
}

TEST_F(PrintJobTest, CallsOutOfOrderAndBadHandlesFail) {
  hdc_ = CreateDCW(nullptr, kPrinters[1], nullptr, nullptr);
  ASSERT_NE(hdc_, nullptr);
  HDC stale = reinterpret_cast<HDC>(0x5);
  DOCINFOW document = {sizeof(DOCINFOW), u"order", nullptr, nullptr, 0};
  struct Call {
    const char* name;
    std::function<int()> call;
    int result;
    DWORD error;
  } calls[] = {
      {"StartPage before StartDoc", [&] { return StartPage(hdc_); }, SP_ERROR, ERROR_INVALID_PARAMETER},
      {"EndPage before StartPage", [&] { return EndPage(hdc_); }, SP_ERROR, ERROR_INVALID_PARAMETER},
      {"EndDoc before StartDoc", [&] { return EndDoc(hdc_); }, SP_ERROR, ERROR_INVALID_PARAMETER},
      {"AbortDoc before StartDoc", [&] { return AbortDoc(hdc_); }, SP_ERROR, ERROR_INVALID_PARAMETER},
      {"StartDoc without DOCINFO", [&] { return StartDocW(hdc_, nullptr); }, SP_ERROR, ERROR_INVALID_PARAMETER},
      {"StartDoc on a stale handle", [&] { return StartDocW(stale, &document); }, SP_ERROR, ERROR_INVALID_HANDLE},
      {"GetDeviceCaps on a stale handle", [&] { return GetDeviceCaps(stale, HORZRES); }, 0, ERROR_INVALID_HANDLE},
      {"DeleteDC on a stale handle", [&] { return int{DeleteDC(stale)}; }, FALSE, ERROR_INVALID_HANDLE},
      {"PatBlt on a stale handle", [&] { return int{PatBlt(stale, 0, 0, 1, 1, PATCOPY)}; }, FALSE, ERROR_INVALID_HANDLE},
  };
  for (const Call& c : calls) {
    SetLastError(kUnset);
    EXPECT_EQ(c.call(), c.result) << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
  }
}

TEST_F(PrintJobTest, CreateDCFailsForPrintersItCannotDrive) {
  platform::spooler::DriverRecord missing;
  missing.name = u"HALBERN KV-0000";
  missing.driverPath = u"QDLBNONE.dll";
  ASSERT_EQ(platform::spooler::WriteDriverRecord(missing), static_cast<DWORD>(ERROR_SUCCESS));
  platform::spooler::PrinterRecord printer;
  printer.name = u"Nowhere";
  printer.driverName = missing.name;
  printer.portName = u"LPT1:";
  ASSERT_EQ(platform::spooler::AddPrinterRecord(printer), static_cast<DWORD>(ERROR_SUCCESS));
  struct Case {
    const char16_t* device;
    DWORD error;
  } cases[] = {{nullptr, ERROR_INVALID_PARAMETER},
               {u"", ERROR_INVALID_PARAMETER},
               {u"No such printer", ERROR_INVALID_PRINTER_NAME},
               {u"Nowhere", ERROR_MOD_NOT_FOUND}};
  for (const Case& c : cases) {
    SetLastError(kUnset);
    EXPECT_EQ(CreateDCW(nullptr, c.device, nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
}

TEST_F(PrintJobTest, AbortingOrDeletingDuringADocumentDropsTheJob) {
  for (bool abort : {true, false}) {
    hdc_ = CreateDCW(nullptr, kPrinters[0], nullptr, nullptr);
    ASSERT_NE(hdc_, nullptr);
    DOCINFOW document = {sizeof(DOCINFOW), u"dropped", nullptr, nullptr, 0};
    int jobId = StartDocW(hdc_, &document);
    ASSERT_GT(jobId, 0);
    ASSERT_EQ(StartPage(hdc_), 1);
    if (abort) {
      EXPECT_EQ(AbortDoc(hdc_), 1);
    }
    EXPECT_TRUE(DeleteDC(hdc_));
    hdc_ = nullptr;
    platform::spooler::JobRecord job;
    EXPECT_NE(platform::spooler::ReadJobRecord(static_cast<DWORD>(jobId), job), static_cast<DWORD>(ERROR_SUCCESS))
        << (abort ? "AbortDoc" : "DeleteDC");
  }
}

// The largest file in a folder and below it.
uintmax_t LargestFile(const std::string& folder) {
  uintmax_t largest = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) largest = std::max(largest, entry.file_size());
  return largest;
}

// Prints a document whose spool file reaches a size no other file of the
// store has, then lets no file grow past that size, as a full disk would,
// and checks that the next page (or the document's end) fails with the
// write's reason. Runs in a child process, whose file size limit it sets.
// Returns what went wrong, empty when all went as it should; *spoolFile
// becomes the job's spool file.
std::string PrintOntoAFullDisk(const std::string& folder, bool failAtEnd, std::string* spoolFile) {
  const uintmax_t mark = LargestFile(folder) + (1u << 20);  // room for the store's own files to grow
  HDC hdc = CreateDCW(nullptr, kPrinters[3], nullptr, nullptr);
  if (!hdc) return "CreateDCW failed";
  DOCINFOW document = {sizeof(DOCINFOW), u"full disk", nullptr, nullptr, 0};
  int jobId = StartDocW(hdc, &document);
  if (jobId <= 0) return "StartDocW failed";
  platform::spooler::JobRecord job;
  for (int page = 0; job.size <= mark; ++page) {
    if (page == 1000) return "the spool file stays small";
    if (StartPage(hdc) != 1 || EndPage(hdc) != 1) return "a page failed before the disk was full";
    if (platform::spooler::ReadJobRecord(static_cast<DWORD>(jobId), job) != ERROR_SUCCESS)
      return "the job cannot be read";
  }
  *spoolFile = job.spoolFile;
  signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of ending the process
  rlimit limit = {};
  getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = static_cast<rlim_t>(job.size);
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return "the file size limit cannot be set";
  if (!failAtEnd) {
    if (StartPage(hdc) != 1) return "StartPage failed";
    SetLastError(ERROR_SUCCESS);
    if (EndPage(hdc) != SP_ERROR) return "EndPage succeeded";
    if (GetLastError() == ERROR_SUCCESS) return "EndPage failed without a reason";
    SetLastError(ERROR_SUCCESS);
    if (EndDoc(hdc) != SP_ERROR || GetLastError() != ERROR_INVALID_PARAMETER)
      return "the document went on after the failed page";
  } else {
    SetLastError(ERROR_SUCCESS);
    if (EndDoc(hdc) != SP_ERROR) return "EndDoc succeeded";
    if (GetLastError() == ERROR_SUCCESS) return "EndDoc failed without a reason";
  }
  if (!DeleteDC(hdc)) return "DeleteDC failed";
  return "";
}

// The spool folder fills up while a document is spooled: the page (or the
// end of the document) whose bytes cannot be written fails, and the
// truncated job is dropped instead of being queued for the printer.
TEST_F(PrintJobTest, AFullDiskFailsThePageOrTheDocumentAndDropsTheJob) {
  for (bool failAtEnd : {false, true}) {
    SCOPED_TRACE(failAtEnd ? "at the document's end" : "at a page");
    platform::spooler::CloseStoreConnection();  // the child opens its own
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(report[0]);
      std::string spoolFile;
      std::string failure = PrintOntoAFullDisk(folder_, failAtEnd, &spoolFile);
      std::string message = spoolFile + '\n' + failure;
      ssize_t ignored = write(report[1], message.data(), message.size());
      (void)ignored;
      _exit(0);
    }
    close(report[1]);
    std::string message;
    char buffer[512];
    for (ssize_t got; (got = read(report[0], buffer, sizeof(buffer))) > 0;) message.append(buffer, got);
    close(report[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    size_t end = message.find('\n');
    ASSERT_NE(end, std::string::npos) << message;
    EXPECT_EQ(message.substr(end + 1), "");
    std::vector<platform::spooler::JobRecord> jobs;
    ASSERT_EQ(platform::spooler::ListJobRecords(0, jobs), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_TRUE(jobs.empty()) << "the truncated job stays in the store";
    EXPECT_FALSE(std::filesystem::exists(message.substr(0, end))) << "the spool file stays";
  }
}

// Shapes across the seam of two bands at row 2994: a solid block, a hatch
// and a pattern anchored at the brush origin, a slanted thick line, an ellipse, text. Red
// and blue are equal in every colour, as the two bitmaps order them
// differently.
void DrawAcrossTheSeam(HDC hdc) {
  SelectObject(hdc, GetStockObject(BLACK_BRUSH));
  EXPECT_TRUE(PatBlt(hdc, 0, 2990, 100, 20, PATCOPY));
  HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(200, 0, 200));
  SelectObject(hdc, hatch);
  SetBrushOrgEx(hdc, 5, 3, nullptr);
  EXPECT_TRUE(PatBlt(hdc, 120, 2970, 200, 61, PATCOPY));
  // A pattern of 7 x 7 dots, whose phase no band height hides.
  const WORD rows[7] = {0x1100, 0x2200, 0x4400, 0x8800, 0x1000, 0x2200, 0x4600};
  HBITMAP pattern = CreateBitmap(7, 7, 1, 1, rows);
  HBRUSH patterned = CreatePatternBrush(pattern);
  SelectObject(hdc, patterned);
  EXPECT_TRUE(PatBlt(hdc, 330, 2975, 57, 51, PATCOPY));
  HPEN pen = CreatePen(PS_SOLID, 5, RGB(90, 30, 90));
  HGDIOBJ previousPen = SelectObject(hdc, pen);
  MoveToEx(hdc, 400, 2950, nullptr);
  EXPECT_TRUE(LineTo(hdc, 587, 3047));
  HBRUSH green = CreateSolidBrush(RGB(0, 160, 0));
  SelectObject(hdc, green);
  EXPECT_TRUE(Ellipse(hdc, 700, 2961, 901, 3038));
  HFONT font = CreateFontW(60, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, u"Arial");
  HGDIOBJ previousFont = SelectObject(hdc, font);
  EXPECT_TRUE(TextOutW(hdc, 1000, 2975, u"Seam", 4));
  SelectObject(hdc, previousFont);
  SelectObject(hdc, previousPen);
  SelectObject(hdc, GetStockObject(WHITE_BRUSH));
  DeleteObject(font);
  DeleteObject(green);
  DeleteObject(pen);
  DeleteObject(patterned);
  DeleteObject(pattern);
  DeleteObject(hatch);
}

TEST_F(PrintJobTest, BandedPagesAreDrawnBandByBandWithoutASeam) {
  // KV-5200T colour surface, 128 x 499 mm: 1536 x 5988 dots in two bands of
  // 2994 rows, a height no pattern of 8 rows hides.
  constexpr LONG kWidth = 1536, kHeight = 5988, kSeam = 2994, kRowBytes = kWidth * 3;
  Configure(1, [](kv::SettingsImage& image) {
    image.devmode.labelId = kv::kCustomLabelId;
    image.devmode.customLabel.width = 1280;
    image.devmode.customLabel.length = 4990;
    image.devmode.surfaceMode = 2;
    // The standard fields carry the label into the context as well.
    kv::RebuildStandardFields(image, kPrinters[1]);
  });
  hdc_ = CreateDCW(nullptr, kPrinters[1], nullptr, nullptr);
  ASSERT_NE(hdc_, nullptr);
  EXPECT_EQ(GetDeviceCaps(hdc_, BITSPIXEL), 24);
  ASSERT_EQ(GetDeviceCaps(hdc_, HORZRES), kWidth);
  ASSERT_EQ(GetDeviceCaps(hdc_, VERTRES), kHeight);

  // The page put together from its bands as the driver receives them.
  std::vector<BYTE> banded(static_cast<size_t>(kRowBytes) * kHeight, 0x5A);
  std::vector<LONG> bandTops;
  platform::gdi::SetPageObserver([&](const SURFOBJ& band, POINTL origin) {
    bandTops.push_back(origin.y);
    for (LONG y = 0; y < band.sizlBitmap.cy && origin.y + y < kHeight; ++y)
      std::memcpy(&banded[static_cast<size_t>(origin.y + y) * kRowBytes],
                  static_cast<const BYTE*>(band.pvScan0) + y * band.lDelta, kRowBytes);
  });
  DOCINFOW document = {sizeof(DOCINFOW), u"colour", nullptr, nullptr, 0};
  int jobId = StartDocW(hdc_, &document);
  ASSERT_GT(jobId, 0);
  ASSERT_EQ(StartPage(hdc_), 1);
  DrawAcrossTheSeam(hdc_);
  ASSERT_EQ(EndPage(hdc_), 1);
  platform::gdi::SetPageObserver(nullptr);
  ASSERT_GT(EndDoc(hdc_), 0);
  EXPECT_EQ(Commands(ParseStream(JobBytes(static_cast<DWORD>(jobId)))), "PRS EOP FES");
  EXPECT_EQ(bandTops, (std::vector<LONG>{0, kSeam}));

  // The same drawing on one unbanded bitmap of the page's size.
  HDC memory = CreateCompatibleDC(hdc_);
  ASSERT_NE(memory, nullptr);
  BITMAPINFO info = {};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), kWidth, -kHeight, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP page = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(page, nullptr);
  HGDIOBJ previous = SelectObject(memory, page);
  EXPECT_TRUE(PatBlt(memory, 0, 0, kWidth, kHeight, WHITENESS));
  DrawAcrossTheSeam(memory);
  const auto* unbanded = static_cast<const BYTE*>(bits);
  // Every row near the seam, on both sides, as on the unbanded page; and
  // something was drawn there.
  size_t drawn = 0;
  for (LONG y = kSeam - 40; y < kSeam + 40; ++y) {
    const BYTE* row = &banded[static_cast<size_t>(y) * kRowBytes];
    const BYTE* expected = unbanded + static_cast<size_t>(y) * kRowBytes;
    for (LONG x = 0; x < kRowBytes; ++x) {
      ASSERT_EQ(row[x], expected[x]) << "row " << y << ", column " << x / 3;
      drawn += expected[x] != 0xFF;
    }
  }
  EXPECT_GT(drawn, 10000u);
  SelectObject(memory, previous);
  DeleteObject(page);
  DeleteDC(memory);
}

}  // namespace
}  // namespace driver_test
