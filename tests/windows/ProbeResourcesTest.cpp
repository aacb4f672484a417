// The probe's resources as Windows' own loader sees them in the built .exe:
// the icon MAINICON in Simplified Chinese with 16 and 32 pixel images of 256
// colours, and a manifest that brings in version 6 of the common controls.
#include <windows.h>

#include <gtest/gtest.h>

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

class TProbeModule : public testing::Test {
protected:
    void SetUp() override {
        module_ = LoadLibraryExA(OSTREL_PROBE_EXE, nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(module_, nullptr) << OSTREL_PROBE_EXE << ": " << GetLastError();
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

TEST_F(TProbeModule, MainIconIsInSimplifiedChineseOnly) {
    std::vector<WORD> languages;
    EnumResourceLanguagesW(module_, kGroupIcon, L"MAINICON", CollectLanguage,
                           reinterpret_cast<LONG_PTR>(&languages));
    EXPECT_EQ(languages, std::vector<WORD>{kChinesePrc});
}

TEST_F(TProbeModule, MainIconHas16And32PixelImagesOf256Colours) {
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

TEST_F(TProbeModule, ManifestNamesTheProbeAndCommonControls6) {
    const std::vector<BYTE> bytes =
        Resource(kManifest, MAKEINTRESOURCEW(1), MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
    ASSERT_FALSE(bytes.empty());
    const std::string manifest(bytes.begin(), bytes.end());
    for (const char* expected : {
             R"(name="Ostrel.Probe")",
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

TEST(ProbeManifest, ActivatesCommonControls6) {
    ACTCTXA context{};
    context.cbSize = sizeof context;
    context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    context.lpSource = OSTREL_PROBE_EXE;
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
    // probe's.
    constexpr char kAssembly[] = "microsoft.windows.common-controls_6595b64144ccf1df_6.0.";
    EXPECT_EQ(without.find(kAssembly), std::string::npos) << without;
    EXPECT_NE(with.find(kAssembly), std::string::npos) << with;
}

} // namespace
