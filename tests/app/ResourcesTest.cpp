// The resources of the built veltrask.exe, as Windows reads them.
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "resource.h"

namespace {

// Compares the resources embedded in an executable with literal expected values. The suite maps
// the file once as data into a shared module handle, which the helpers read and which is freed
// after the last test. The template, string, icon and manifest tests first assert which languages
// a resource exists in, then copy its bytes and decode them by hand. Dialog templates go through a
// sequential reader into plain structs that can be compared and printed. The version test takes
// its field values through the version API, from the file's path instead of the handle.
const WORD kUs = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
const WORD kUk = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_UK);

// The executable checked: the one built with the tests, or the one the environment variable
// VELTRASK_EXE names, such as the copy unpacked from the Windows package.
const char* ExePath() {
  // A variable that is set but empty counts as unset, so the path from the VELTRASK_EXE macro is
  // used then too.
  const char* named = std::getenv("VELTRASK_EXE");
  return named != nullptr && *named != '\0' ? named : VELTRASK_EXE;
}

class ResourcesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Loading as a data file maps the executable without running its code or resolving its
    // imports; only its resources can be used through this handle. A failed load leaves the handle
    // null, which SetUp reports as a failure of each test.
    s_module = LoadLibraryExA(ExePath(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  }
  static void TearDownTestSuite() {
    if (s_module != nullptr) FreeLibrary(s_module);
    s_module = nullptr;
  }
  void SetUp() override { ASSERT_NE(s_module, nullptr) << "cannot load " << ExePath(); }

  // The bytes of a resource in one language; empty when there is none.
  static std::string Bytes(LPCSTR type, LPCSTR name, WORD language) {
    // FindResourceExA takes the type before the name, the reverse of FindResourceA.
    HRSRC found = FindResourceExA(s_module, type, name, language);
    if (found == nullptr) return std::string();
    HGLOBAL loaded = LoadResource(s_module, found);
    // The length is passed explicitly because resource data holds zero bytes, at which a C string
    // would end. The result is a copy, so it does not depend on the module staying loaded.
    return std::string(static_cast<const char*>(LockResource(loaded)), SizeofResource(s_module, found));
  }

  static std::vector<WORD> Languages(LPCSTR type, LPCSTR name) {
    std::vector<WORD> languages;
    // The callback runs before this call returns, so passing the address of the local vector is
    // sound. When the resource does not exist the callback is not called and the vector stays
    // empty, which the callers' ASSERT_EQ then reports.
    EnumResourceLanguagesA(
        s_module, type, name,
        [](HMODULE, LPCSTR, LPCSTR, WORD language, LONG_PTR param) -> BOOL {
          auto* languages = reinterpret_cast<std::vector<WORD>*>(param);  // NOLINT(performance-no-int-to-ptr)
          languages->push_back(language);
          return TRUE;
        },
        reinterpret_cast<LONG_PTR>(&languages));
    return languages;
  }

  // Names (ids) of every resource of a type.
  static std::vector<ULONG_PTR> Names(LPCSTR type) {
    std::vector<ULONG_PTR> names;
    EnumResourceNamesA(
        s_module, type,
        [](HMODULE, LPCSTR, LPSTR name, LONG_PTR param) -> BOOL {
          auto* names = reinterpret_cast<std::vector<ULONG_PTR>*>(param);  // NOLINT(performance-no-int-to-ptr)
          // For a resource named by number, the pointer itself carries the id. A resource named by
          // a string would be recorded as an address, which equals none of the small ids the tests
          // expect, so it still shows up as a difference.
          names->push_back(reinterpret_cast<ULONG_PTR>(name));
          return TRUE;
        },
        reinterpret_cast<LONG_PTR>(&names));
    return names;
  }

  static HMODULE s_module;
};

HMODULE ResourcesTest::s_module = nullptr;

// Reads an extended dialog template.
class TemplateReader {
 public:
  // Keeps a reference, not a copy: the bytes must outlive the reader.
  explicit TemplateReader(const std::string& bytes) : m_bytes(bytes) {}

  // Copies with memcpy because a field may lie at an unaligned offset. A read past the end gives
  // zero but still advances the position, so truncated data ends string loops and makes AtEnd
  // true.
  template <class T>
  T Read() {
    T value{};
    if (m_pos + sizeof(T) <= m_bytes.size()) std::memcpy(&value, m_bytes.data() + m_pos, sizeof(T));
    m_pos += sizeof(T);
    return value;
  }
  // A string or an ordinal ("#128"); "" for none.
  std::string ReadSzOrOrd() {
    // A first word of 0xFFFF announces an ordinal in the next word: FFFF 0080 gives "#128". A
    // first word of 0 is an empty string or an absent item. Otherwise it is already the first
    // character, and each UTF-16 unit is cut to one byte, which keeps ASCII intact.
    WORD first = Read<WORD>();
    if (first == 0xFFFF) return "#" + std::to_string(Read<WORD>());
    std::string text;
    for (WORD c = first; c != 0; c = Read<WORD>()) text += static_cast<char>(c);
    return text;
  }
  // Rounds up to a multiple of four, counted from the start of the template: 29 becomes 32, and 32
  // stays.
  void AlignDword() { m_pos = (m_pos + 3) & ~size_t{3}; }
  bool AtEnd() const { return m_pos >= m_bytes.size(); }

 private:
  const std::string& m_bytes;
  size_t m_pos = 0;
};

struct Control {
  std::string className;
  int id;
  std::string text;
  short x, y, cx, cy;
  DWORD style;
  DWORD exStyle;
  bool operator==(const Control& o) const {
    // Every field takes part in the comparison; a field added to Control has to be added here and
    // to the printer below, or a difference in it goes unnoticed.
    return std::tie(className, id, text, x, y, cx, cy, style, exStyle) ==
           std::tie(o.className, o.id, o.text, o.x, o.y, o.cx, o.cy, o.style, o.exStyle);
  }
};

// GoogleTest uses this to print both controls when a comparison fails. The final std::dec matters
// because std::hex stays set on the stream.
std::ostream& operator<<(std::ostream& out, const Control& c) {
  return out << c.className << " id " << c.id << " \"" << c.text << "\" at " << c.x << "," << c.y << " size " << c.cx
             << "x" << c.cy << " style 0x" << std::hex << c.style << " exstyle 0x" << c.exStyle << std::dec;
}

struct Dialog {
  WORD version, signature;
  DWORD style, exStyle;
  short x, y, cx, cy;
  std::string menu, windowClass, caption;
  WORD pointSize, weight;
  BYTE italic, charset;
  std::string face;
  std::vector<Control> controls;
};

// Turns the ordinals of the predefined window classes into names: "#128" is 0x80, index 0,
// "Button"; "#133" is 0x85, index 5, "ComboBox". Other ordinals and class names given as text come
// back unchanged.
std::string ClassName(const std::string& raw) {
  static const char* const kAtoms[] = {"Button", "Edit", "Static", "ListBox", "ScrollBar", "ComboBox"};
  if (raw.size() > 1 && raw[0] == '#') {
    int atom = std::stoi(raw.substr(1));
    if (atom >= 0x80 && atom <= 0x85) return kAtoms[atom - 0x80];
  }
  return raw;
}

// The reads must follow the template's layout exactly, since each one moves the position for the
// next. In the extended format the extended style comes before the style, and the control count
// before the rectangle.
Dialog ParseDialog(const std::string& bytes) {
  TemplateReader r(bytes);
  Dialog d{};
  d.version = r.Read<WORD>();
  d.signature = r.Read<WORD>();
  r.Read<DWORD>();  // help id
  d.exStyle = r.Read<DWORD>();
  d.style = r.Read<DWORD>();
  WORD count = r.Read<WORD>();
  d.x = r.Read<short>(), d.y = r.Read<short>(), d.cx = r.Read<short>(), d.cy = r.Read<short>();
  d.menu = r.ReadSzOrOrd();
  d.windowClass = r.ReadSzOrOrd();
  d.caption = r.ReadSzOrOrd();
  // The font fields exist only when this style bit is set; reading them without it would swallow
  // the start of the first control.
  if (d.style & DS_SETFONT) {
    d.pointSize = r.Read<WORD>();
    d.weight = r.Read<WORD>();
    d.italic = r.Read<BYTE>();
    d.charset = r.Read<BYTE>();
    d.face = r.ReadSzOrOrd();
  }
  // The AtEnd check keeps a truncated template from yielding up to 65535 blank controls; the
  // shorter list then fails the size check.
  for (WORD i = 0; i < count && !r.AtEnd(); ++i) {
    // Each control starts on a four-byte boundary, while the strings and extra data before it can
    // end anywhere.
    r.AlignDword();
    Control c{};
    r.Read<DWORD>();  // help id
    c.exStyle = r.Read<DWORD>();
    c.style = r.Read<DWORD>();
    c.x = r.Read<short>(), c.y = r.Read<short>(), c.cx = r.Read<short>(), c.cy = r.Read<short>();
    // The id is stored in 32 bits, so 0xFFFFFFFF becomes the -1 that the expected labels use.
    c.id = static_cast<int>(r.Read<DWORD>());
    c.className = ClassName(r.ReadSzOrOrd());
    c.text = r.ReadSzOrOrd();
    WORD extra = r.Read<WORD>();
    // Creation data is skipped byte by byte, so the next control is found whatever its length.
    for (WORD b = 0; b < extra; ++b) r.Read<BYTE>();
    d.controls.push_back(c);
  }
  return d;
}

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

// Order counts, as controls are created in template order, which also sets the tab order. The size
// assertion comes first so that the loop cannot index past the shorter list; it leaves only this
// function, not the calling test.
void ExpectControls(const std::vector<Control>& actual, const std::vector<Control>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(actual[i], expected[i]) << "control #" << i + 1;
}

TEST_F(ResourcesTest, MainDialogTemplate) {
  ASSERT_EQ(Languages(RT_DIALOG, MAKEINTRESOURCEA(IDD_VELTRASK_DIALOG)), std::vector<WORD>{kUs});
  Dialog d = ParseDialog(Bytes(RT_DIALOG, MAKEINTRESOURCEA(IDD_VELTRASK_DIALOG), kUs));
  EXPECT_EQ(d.version, 1);
  // ParseDialog understands only the extended layout, so with another signature the fields checked
  // below would be meaningless.
  EXPECT_EQ(d.signature, 0xFFFF) << "an extended template";
  EXPECT_EQ(d.style, static_cast<DWORD>(WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_SETFONT |
                                        DS_FIXEDSYS));
  EXPECT_EQ(d.exStyle, static_cast<DWORD>(WS_EX_APPWINDOW));
  EXPECT_EQ(d.x, 0);
  EXPECT_EQ(d.y, 0);
  EXPECT_EQ(d.cx, 360);
  EXPECT_EQ(d.cy, 311);
  EXPECT_EQ(d.menu, "");
  EXPECT_EQ(d.windowClass, "");
  EXPECT_EQ(d.caption, "veltrask");
  EXPECT_EQ(d.pointSize, 8);
  EXPECT_EQ(d.weight, 0);
  EXPECT_EQ(d.italic, 0);
  EXPECT_EQ(d.charset, DEFAULT_CHARSET);
  EXPECT_EQ(d.face, "MS Shell Dlg");
  const DWORD list = kChild | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER;
  ExpectControls(
      d.controls,
      {
          {"Button", IDOK, "&Exit", 285, 278, 50, 14, kChild | BS_PUSHBUTTON | WS_TABSTOP, 0},
          {"Static", IDC_TITLE, "Orv Monitor Configuration Utility", 27, 15, 300, 8, kChild | SS_CENTER | WS_GROUP, 0},
          {"Button", IDC_GET, "&Get", 285, 86, 50, 14, kChild | BS_DEFPUSHBUTTON | WS_TABSTOP, 0},
          {"ComboBox", IDC_COMPORT, "", 286, 64, 50, 110,
           kChild | CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL | WS_TABSTOP, 0},
          {"Static", IDC_STATUS, "", 30, 275, 184, 17, kChild | SS_LEFT | SS_SUNKEN | WS_GROUP, 0},
          {"ListBox", IDC_INFO_LIST, "", 30, 64, 184, 73, list, 0},
          {"Static", -1, "Orv Monitor Info", 30, 55, 51, 8, kChild | SS_LEFT | WS_GROUP, 0},
          {"Static", -1, "Status", 30, 265, 22, 8, kChild | SS_LEFT | WS_GROUP, 0},
          {"Static", -1, "Use Com port:", 237, 66, 47, 8, kChild | SS_LEFT | WS_GROUP, 0},
          {"Static", IDC_INSTRUCTIONS,
           "Please attach to one ORV monitor, select a Com port below and then click on the Get button to read out "
           "the monitor configuration",
           75, 29, 212, 19, kChild | SS_CENTER | WS_GROUP, 0},
          {"ListBox", IDC_PARAM_LIST, "", 29, 155, 184, 104, list, 0},
          {"Static", -1, "Orv Monitor Parameters", 30, 145, 74, 8, kChild | SS_LEFT | WS_GROUP, 0},
      });
}

TEST_F(ResourcesTest, AboutBoxTemplate) {
  ASSERT_EQ(Languages(RT_DIALOG, MAKEINTRESOURCEA(IDD_ABOUTBOX)), std::vector<WORD>{kUs});
  Dialog d = ParseDialog(Bytes(RT_DIALOG, MAKEINTRESOURCEA(IDD_ABOUTBOX), kUs));
  EXPECT_EQ(d.signature, 0xFFFF);
  EXPECT_EQ(d.style, static_cast<DWORD>(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_FIXEDSYS));
  EXPECT_EQ(d.exStyle, 0u);
  EXPECT_EQ(d.cx, 170);
  EXPECT_EQ(d.cy, 62);
  EXPECT_EQ(d.caption, "About veltrask");
  EXPECT_EQ(d.pointSize, 8);
  EXPECT_EQ(d.face, "MS Shell Dlg");
  // Must hold before controls[2] is read below.
  ASSERT_EQ(d.controls.size(), 4u);
  // The second line's text is ours to choose; everything else is fixed.
  const std::string secondLine = d.controls[2].text;
  EXPECT_FALSE(secondLine.empty());
  // The second line is compared with its own text, so only its class, id, place and styles are
  // tested here. The icon control's text is an ordinal, hence "#128".
  ExpectControls(
      d.controls,
      {
          {"Static", -1, "#128", 14, 14, 21, 20, kChild | SS_ICON, 0},
          {"Static", -1, "veltrask, Version 1.0", 42, 14, 114, 8, kChild | SS_LEFT | SS_NOPREFIX | WS_GROUP, 0},
          {"Static", -1, secondLine, 42, 26, 114, 8, kChild | SS_LEFT | WS_GROUP, 0},
          {"Button", IDOK, "OK", 113, 41, 50, 14, kChild | BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP, 0},
      });
}

// A string's block is id / 16 + 1 and its entry id % 16: 101 / 16 + 1 = 7 and 101 % 16 = 5.
TEST_F(ResourcesTest, StringTableHoldsOnlyTheAboutItem) {
  // Strings live in blocks of 16; string 101 is entry 5 of block 7.
  ASSERT_EQ(Names(RT_STRING), std::vector<ULONG_PTR>{7});
  ASSERT_EQ(Languages(RT_STRING, MAKEINTRESOURCEA(7)), std::vector<WORD>{kUs});
  const std::string block = Bytes(RT_STRING, MAKEINTRESOURCEA(7), kUs);
  size_t pos = 0;
  // A block holds all 16 entries, each a character count followed by that many UTF-16 units
  // without a terminator. Unused entries have count 0, so they must be stepped over to reach entry
  // 5.
  for (int entry = 0; entry < 16; ++entry) {
    SCOPED_TRACE(entry);
    ASSERT_LE(pos + 2, block.size());
    WORD length;
    std::memcpy(&length, block.data() + pos, 2);
    pos += 2;
    std::string text;
    // Takes the low byte of each two-byte unit, which is enough for ASCII text.
    for (WORD i = 0; i < length; ++i, pos += 2) text += block[pos];
    EXPECT_EQ(text, entry == 5 ? "&About veltrask..." : "");
  }
}

TEST_F(ResourcesTest, IconGroupHasThirteenImagesInBritishEnglish) {
  ASSERT_EQ(Languages(RT_GROUP_ICON, MAKEINTRESOURCEA(IDR_MAINFRAME)), std::vector<WORD>{kUk});
  ASSERT_EQ(Names(RT_GROUP_ICON), std::vector<ULONG_PTR>{IDR_MAINFRAME});
  const std::string group = Bytes(RT_GROUP_ICON, MAKEINTRESOURCEA(IDR_MAINFRAME), kUk);
  ASSERT_GE(group.size(), 6u);
  WORD count;
  std::memcpy(&count, group.data() + 4, 2);
  // A six-byte header, with the count at offset 4, is followed by 14 bytes per image: 13 images
  // make 188 bytes. The exact match also keeps the entry reads below inside the data.
  ASSERT_EQ(group.size(), 6u + 14u * count);

  using Image = std::tuple<int, int>;  // size, bits per pixel
  std::vector<Image> images;
  for (WORD i = 0; i < count; ++i) {
    const char* entry = group.data() + 6 + size_t{14} * i;
    // The width is one byte, in which 256 is written as 0. The cast to BYTE keeps widths from 128
    // up from turning negative where char is signed.
    int width = static_cast<BYTE>(entry[0]) == 0 ? 256 : static_cast<BYTE>(entry[0]);
    WORD bits, id;
    // Bits per pixel lie at offset 6 of an entry, and the id of the RT_ICON resource holding the
    // image at offset 12.
    std::memcpy(&bits, entry + 6, 2);
    std::memcpy(&id, entry + 12, 2);
    SCOPED_TRACE("image " + std::to_string(width) + " px, " + std::to_string(bits) + " bpp");
    ASSERT_EQ(Languages(RT_ICON, MAKEINTRESOURCEA(id)), std::vector<WORD>{kUk});
    const std::string image = Bytes(RT_ICON, MAKEINTRESOURCEA(id), kUk);
    if (width == 256) {
      EXPECT_EQ(image.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << "the 256 image is PNG-compressed";
    } else {
      BITMAPINFOHEADER header;
      ASSERT_GE(image.size(), sizeof header);
      std::memcpy(&header, image.data(), sizeof header);
      EXPECT_EQ(header.biSize, sizeof header) << "a device-independent bitmap";
      EXPECT_EQ(header.biWidth, width);
      // The header's height covers the colour rows and the mask rows together, so a 48-pixel icon
      // says 96.
      EXPECT_EQ(header.biHeight, 2 * width) << "colour and mask";
      EXPECT_EQ(header.biBitCount, bits);
    }
    images.emplace_back(width, bits);
  }
  // Sorting makes the order of images within the group irrelevant. The expected list has four
  // sizes in three depths plus the 256 image, 13 in all, so a missing or duplicate image fails the
  // comparison.
  std::sort(images.begin(), images.end());
  const std::vector<Image> expected = {{16, 4}, {16, 8},  {16, 32}, {24, 4}, {24, 8},  {24, 32}, {32, 4},
                                       {32, 8}, {32, 32}, {48, 4},  {48, 8}, {48, 32}, {256, 32}};
  EXPECT_EQ(images, expected);
}

TEST_F(ResourcesTest, ManifestAsksForNothingButDpiAwareness) {
  ASSERT_EQ(Names(RT_MANIFEST), std::vector<ULONG_PTR>{1}) << "one manifest, the process's";
  ASSERT_EQ(Languages(RT_MANIFEST, MAKEINTRESOURCEA(1)), std::vector<WORD>{kUs});
  std::string manifest = Bytes(RT_MANIFEST, MAKEINTRESOURCEA(1), kUs);
  // Comments say what is left out; only the elements count.
  for (size_t open; (open = manifest.find("<!--")) != std::string::npos;)
    manifest.erase(open, manifest.find("-->", open) + 3 - open);
  // Matched as literal text, so a change in attribute order or spacing fails here even if the
  // meaning is the same.
  EXPECT_NE(manifest.find("<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>"), std::string::npos);
  EXPECT_NE(manifest.find(">true</dpiAware>"), std::string::npos);
  // Such a dependency is how a process asks for version 6 of the common controls, the themed ones.
  EXPECT_EQ(manifest.find("dependency"), std::string::npos);
  EXPECT_EQ(manifest.find("Common-Controls"), std::string::npos);
}

TEST_F(ResourcesTest, VersionResource) {
  ASSERT_EQ(Languages(RT_VERSION, MAKEINTRESOURCEA(1)), std::vector<WORD>{kUs});
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeA(ExePath(), &ignored);
  ASSERT_GT(size, 0u);
  // The pointers VerQueryValueA hands out below point into this buffer, so it must stay alive and
  // unresized until the last comparison.
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoA(ExePath(), 0, size, info.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00000001u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0x00000001u);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

  DWORD* translations = nullptr;
  ASSERT_TRUE(
      VerQueryValueA(info.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations), &length));
  // One translation is a pair of 16-bit values, language and code page. Asserted before the pair
  // is read.
  ASSERT_EQ(length, 4u) << "one translation";
  // 0x0409 is US English and 0x04B0 is code page 1200, Unicode. Written one after the other they
  // form the 040904B0 in the string path below, so the two places must change together.
  EXPECT_EQ(LOWORD(translations[0]), 0x0409);
  EXPECT_EQ(HIWORD(translations[0]), 0x04B0);

  const std::pair<const char*, const char*> fields[] = {
      {"FileDescription", "veltrask"}, {"InternalName", "veltrask.exe"}, {"OriginalFilename", "veltrask.exe"},
      {"FileVersion", "1.0.0.1"},      {"ProductVersion", "1.0.0.1"},
  };
  for (const auto& [name, value] : fields) {
    SCOPED_TRACE(name);
    char* text = nullptr;
    ASSERT_TRUE(VerQueryValueA(info.data(), (std::string("\\StringFileInfo\\040904B0\\") + name).c_str(),
                               reinterpret_cast<void**>(&text), &length));
    EXPECT_STREQ(text, value);
  }
}

}  // namespace
