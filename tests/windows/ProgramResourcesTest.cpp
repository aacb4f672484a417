// The resources of the window and of the probe as Windows' own loader sees
// them in the built .exe files: the icon MAINICON in Simplified Chinese with
// 16 and 32 pixel images of 256 colours, and a manifest that brings in
// version 6 of the common controls; for the window also its version, the
// window subsystem, and the C++ runtime that Qt's DLLs use.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {

const WORD kChinesePrc = MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED);
// RT_ICON, RT_GROUP_ICON and RT_MANIFEST follow the build's character set;
// this test asks with wide names.
const LPCWSTR kIcon = MAKEINTRESOURCEW(3);
const LPCWSTR kGroupIcon = MAKEINTRESOURCEW(14);
const LPCWSTR kManifest = MAKEINTRESOURCEW(24);

// The icon group's layout in a module (the .ico directory with the image
// offset replaced by the RT_ICON id).
#pragma pack(push, 2)
struct TGroupIconEntry {
    BYTE width;
    BYTE height;
    BYTE colourCount;
    BYTE reserved;
    WORD planes;
    WORD bitCount;
    DWORD bytes;
    WORD id;
};
struct TGroupIconHeader {
    WORD reserved;
    WORD type;
    WORD count;
};
#pragma pack(pop)
static_assert(sizeof(TGroupIconEntry) == 14 && sizeof(TGroupIconHeader) == 6);

struct TProgram {
    const char* path;
    const char* manifestName;
};

// The window is left out of a build without Qt; its path is then empty.
constexpr bool kWindowBuilt = sizeof(OSTREL_WINDOW_EXE) > 1;

std::vector<TProgram> Programs() {
    std::vector<TProgram> programs{{OSTREL_PROBE_EXE, "Ostrel.Probe"}};
    if (kWindowBuilt) {
        programs.push_back({OSTREL_WINDOW_EXE, "Ostrel"});
    }
    return programs;
}

std::string ProgramName(const testing::TestParamInfo<TProgram>& info) {
    return std::string(info.param.manifestName) == "Ostrel" ? "window" : "probe";
}

class TProgramModule : public testing::TestWithParam<TProgram> {
protected:
    void SetUp() override {
        module_ = LoadLibraryExA(GetParam().path, nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(module_, nullptr) << GetParam().path << ": " << GetLastError();
    }
    void TearDown() override {
        if (module_ != nullptr) {
            FreeLibrary(module_);
        }
    }

    std::vector<BYTE> Resource(LPCWSTR type, LPCWSTR name, WORD language) const {
        HRSRC found = FindResourceExW(module_, type, name, language);
        if (found == nullptr) {
            return {};
        }
        HGLOBAL loaded = LoadResource(module_, found);
        const auto* bytes = static_cast<const BYTE*>(LockResource(loaded));
        if (bytes == nullptr) {
            return {};
        }
        return {bytes, bytes + SizeofResource(module_, found)};
    }

    HMODULE module_ = nullptr;
};

BOOL CALLBACK CollectLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR list) {
    reinterpret_cast<std::vector<WORD>*>(list)->push_back(language);
    return TRUE;
}

TEST_P(TProgramModule, MainIconIsInSimplifiedChineseOnly) {
    std::vector<WORD> languages;
    EnumResourceLanguagesW(module_, kGroupIcon, L"MAINICON", CollectLanguage,
                           reinterpret_cast<LONG_PTR>(&languages));
    EXPECT_EQ(languages, std::vector<WORD>{kChinesePrc});
}

TEST_P(TProgramModule, MainIconHas16And32PixelImagesOf256Colours) {
    const std::vector<BYTE> group = Resource(kGroupIcon, L"MAINICON", kChinesePrc);
    ASSERT_GE(group.size(), sizeof(TGroupIconHeader));
    TGroupIconHeader header{};
    std::memcpy(&header, group.data(), sizeof header);
    EXPECT_EQ(header.type, 1);
    ASSERT_EQ(group.size(), sizeof header + header.count * sizeof(TGroupIconEntry));

    std::vector<int> sizes;
    for (WORD i = 0; i < header.count; ++i) {
        TGroupIconEntry entry{};
        std::memcpy(&entry, group.data() + sizeof header + i * sizeof entry, sizeof entry);
        const int size = entry.width;
        SCOPED_TRACE("image of " + std::to_string(size) + " px");
        sizes.push_back(size);
        EXPECT_EQ(entry.height, entry.width);
        EXPECT_EQ(entry.bitCount, 8);

        std::vector<BYTE> image = Resource(kIcon, MAKEINTRESOURCEW(entry.id), kChinesePrc);
        ASSERT_EQ(image.size(), entry.bytes);
        BITMAPINFOHEADER bitmap{};
        ASSERT_GE(image.size(), sizeof bitmap);
        std::memcpy(&bitmap, image.data(), sizeof bitmap);
        EXPECT_EQ(bitmap.biBitCount, 8);
        EXPECT_EQ(bitmap.biWidth, size);
        EXPECT_EQ(bitmap.biHeight, 2 * size); // colour image and mask
        // The system must accept the bytes as an icon of that size.
        HICON icon = CreateIconFromResourceEx(image.data(), static_cast<DWORD>(image.size()), TRUE,
                                              0x00030000, size, size, LR_DEFAULTCOLOR);
        EXPECT_NE(icon, nullptr);
        if (icon != nullptr) {
            DestroyIcon(icon);
        }
    }
    EXPECT_EQ(sizes, (std::vector<int>{16, 32}));
}

TEST_P(TProgramModule, ManifestNamesTheProgramAndCommonControls6) {
    const std::vector<BYTE> bytes =
        Resource(kManifest, MAKEINTRESOURCEW(1), MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
    ASSERT_FALSE(bytes.empty());
    const std::string manifest(bytes.begin(), bytes.end());
    const std::string name = std::string("name=\"") + GetParam().manifestName + "\"";
    EXPECT_NE(manifest.find(name), std::string::npos) << name;
    for (const char* expected : {
             R"(version="1.0.0.0" processorArchitecture="*")",
             R"(name="Microsoft.Windows.Common-Controls" version="6.0.0.0")",
             R"(publicKeyToken="6595b64144ccf1df" language="*")",
         }) {
        EXPECT_NE(manifest.find(expected), std::string::npos) << expected;
    }
}

// The file that "comctl32.dll" resolves to in the active activation context
// (or none), lower case. Version 6 lives only in the side-by-side store, as
// the assembly the manifest names; Wine's DllGetVersion says 5.81 for both
// copies, so the file is the evidence.
std::string CommonControlsFile() {
    HMODULE comctl = LoadLibraryW(L"comctl32.dll");
    if (comctl == nullptr) {
        return {};
    }
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(comctl, path, MAX_PATH);
    FreeLibrary(comctl);
    std::string file(path, length);
    for (char& c : file) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return file;
}

using TProgramManifest = TProgramModule;

TEST_P(TProgramManifest, ActivatesCommonControls6) {
    ACTCTXA context{};
    context.cbSize = sizeof context;
    context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    context.lpSource = GetParam().path;
    context.lpResourceName = MAKEINTRESOURCEA(1);
    HANDLE handle = CreateActCtxA(&context);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE) << GetLastError();

    const std::string without = CommonControlsFile();
    ULONG_PTR cookie = 0;
    ASSERT_TRUE(ActivateActCtx(handle, &cookie));
    const std::string with = CommonControlsFile();
    DeactivateActCtx(0, cookie);
    ReleaseActCtx(handle);

    // This test program has no manifest of its own, so the difference is the
    // program's.
    constexpr char kAssembly[] = "microsoft.windows.common-controls_6595b64144ccf1df_6.0.";
    EXPECT_EQ(without.find(kAssembly), std::string::npos) << without;
    EXPECT_NE(with.find(kAssembly), std::string::npos) << with;
}

INSTANTIATE_TEST_SUITE_P(Programs, TProgramModule, testing::ValuesIn(Programs()), ProgramName);
INSTANTIATE_TEST_SUITE_P(Programs, TProgramManifest, testing::ValuesIn(Programs()), ProgramName);

// The module's image as the loader lays it out, its imports left unresolved:
// headers and import names are read at their virtual addresses.
class TProgramImage {
public:
    explicit TProgramImage(const char* path)
        : module_(LoadLibraryExA(path, nullptr, DONT_RESOLVE_DLL_REFERENCES)) {}
    ~TProgramImage() {
        if (module_ != nullptr) {
            FreeLibrary(module_);
        }
    }
    TProgramImage(const TProgramImage&) = delete;
    TProgramImage& operator=(const TProgramImage&) = delete;

    bool Loaded() const { return module_ != nullptr; }

    const IMAGE_NT_HEADERS64& Headers() const {
        const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(Base());
        return *reinterpret_cast<const IMAGE_NT_HEADERS64*>(Base() + dos->e_lfanew);
    }

    // The DLLs the module imports from, lower case.
    std::vector<std::string> Imports() const {
        const IMAGE_DATA_DIRECTORY& directory =
            Headers().OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        std::vector<std::string> names;
        if (directory.VirtualAddress == 0) {
            return names;
        }
        const auto* entry =
            reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(Base() + directory.VirtualAddress);
        for (; entry->Name != 0; ++entry) {
            std::string name(reinterpret_cast<const char*>(Base() + entry->Name));
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            names.push_back(name);
        }
        return names;
    }

private:
    const BYTE* Base() const { return reinterpret_cast<const BYTE*>(module_); }

    HMODULE module_;
};

bool Imports(const TProgramImage& image, const std::string& dll) {
    const std::vector<std::string> imports = image.Imports();
    return std::find(imports.begin(), imports.end(), dll) != imports.end();
}

TEST(WindowProgram, IsAWindowProgramAndTheProbeAConsoleOne) {
    if (!kWindowBuilt) {
        GTEST_SKIP() << "built without the window";
    }
    const TProgramImage window(OSTREL_WINDOW_EXE);
    const TProgramImage probe(OSTREL_PROBE_EXE);
    ASSERT_TRUE(window.Loaded()) << GetLastError();
    ASSERT_TRUE(probe.Loaded()) << GetLastError();
    EXPECT_EQ(window.Headers().OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
    EXPECT_EQ(probe.Headers().OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_CUI);
}

// One C++ runtime in the window's process: the program takes libstdc++ and
// libgcc from the same DLLs as Qt's own, instead of a static copy of its own.
// The probe loads no Qt and carries its runtime inside.
TEST(WindowProgram, SharesTheCxxRuntimeOfQt) {
    if (!kWindowBuilt) {
        GTEST_SKIP() << "built without the window";
    }
    const TProgramImage window(OSTREL_WINDOW_EXE);
    const TProgramImage qtCore(OSTREL_QT_CORE_DLL);
    const TProgramImage probe(OSTREL_PROBE_EXE);
    ASSERT_TRUE(window.Loaded() && qtCore.Loaded() && probe.Loaded()) << GetLastError();
    for (const char* runtime : {"libstdc++-6.dll", "libgcc_s_seh-1.dll"}) {
        EXPECT_TRUE(Imports(qtCore, runtime)) << runtime;
        EXPECT_TRUE(Imports(window, runtime)) << runtime;
        EXPECT_FALSE(Imports(probe, runtime)) << runtime;
    }
}

std::string VersionString(const std::vector<BYTE>& info, const char* name) {
    void* value = nullptr;
    UINT length = 0;
    const std::string key = std::string("\\StringFileInfo\\040904b0\\") + name;
    if (!VerQueryValueA(info.data(), key.c_str(), &value, &length) || length == 0) {
        return {};
    }
    return std::string(static_cast<const char*>(value), length - 1);
}

TEST(WindowProgram, CarriesTheProjectVersion) {
    if (!kWindowBuilt) {
        GTEST_SKIP() << "built without the window";
    }
    const DWORD size = GetFileVersionInfoSizeA(OSTREL_WINDOW_EXE, nullptr);
    ASSERT_GT(size, 0u) << GetLastError();
    std::vector<BYTE> info(size);
    ASSERT_TRUE(GetFileVersionInfoA(OSTREL_WINDOW_EXE, 0, size, info.data()));

    void* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\", &fixed, &length));
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    const auto* version = static_cast<const VS_FIXEDFILEINFO*>(fixed);
    EXPECT_EQ(version->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(version->dwFileVersionMS,
              DWORD{OSTREL_VERSION_MAJOR} << 16 | DWORD{OSTREL_VERSION_MINOR});
    EXPECT_EQ(version->dwProductVersionMS, version->dwFileVersionMS);
    EXPECT_EQ(version->dwFileType, DWORD{VFT_APP});

    EXPECT_EQ(VersionString(info, "ProductVersion"), OSTREL_VERSION);
    EXPECT_EQ(VersionString(info, "FileVersion"), OSTREL_VERSION);
    EXPECT_EQ(VersionString(info, "ProductName"), "Ostrel");
    EXPECT_EQ(VersionString(info, "OriginalFilename"), "ostrel.exe");
}

} // namespace
