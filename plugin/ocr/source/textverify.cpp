/*
 * textverify.cpp - the verify callbacks of text recognition over the word verification
 * dialog of ZELDLG24, and the texts of the dialog libraries' controls.
 *
 *   kVerifyColours, kTextIdPairs, PluginTextId, PluginTextVerify, PluginWordVerify,
 *   StartVerifyDialog
 *
 * The engine's texts are 8-bit in the host's code page and may fill their buffer without a
 * closing zero (a character's label is 8 bytes); they are copied into a closed buffer before
 * they are converted, and written back cut to the buffer's length.  Sizes go to the dialog in
 * drawing units and come back in pixels.
 */
#include "textinternal.h"

#include "bridge/bridge.h"
#include "frame/report.h"
#include "frame/utils.h"
#include "heap/privheap.h"
#include "wordvet.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

const VerifyColour kVerifyColours[3] = {{255, 0, 0}, {0, 0, 0}, {0, 255, 0}};

// clang-format off
const TextIdPair kTextIdPairs[88] = {
    {102, 37},
    {1007, 38}, {1008, 39}, {1009, 40},
    {1013, 41}, {1014, 42}, {1015, 43}, {1016, 44},
    {1022, 45},
    {1067, 46}, {1068, 47}, {1069, 48}, {1070, 49}, {1071, 50},
    {1, 51}, {2, 52},
    {1072, 56}, {1073, 57},
    {3001, 58}, {3002, 59}, {3003, 60}, {3004, 61}, {3005, 62}, {3006, 63},
    {3008, 64}, {3007, 65},
    {3009, 66}, {3010, 67}, {3011, 68}, {3012, 69}, {3013, 70}, {3014, 71}, {3015, 72},
    {3016, 73}, {3017, 74}, {3018, 75}, {3019, 76}, {3020, 77}, {3021, 78},
    {3022, 60}, {3023, 61},
    {3024, 79}, {3025, 80}, {3026, 81}, {3027, 82},
    {3028, 63}, {3029, 65}, {3030, 64}, {3031, 66},
    {3032, 84}, {3033, 83},
    {3034, 85}, {3035, 86}, {3036, 87}, {3037, 88},
    {3038, 92}, {3039, 93}, {3040, 91}, {3041, 89}, {3042, 90},
    {3043, 94}, {3044, 95}, {3045, 96}, {3046, 97}, {3047, 98}, {3048, 99}, {3049, 100},
    {3050, 101}, {3051, 102}, {3052, 103}, {3053, 104}, {3054, 105}, {3055, 106},
    {3056, 107}, {3057, 108}, {3058, 109}, {3059, 110}, {3060, 111}, {3061, 112},
    {3062, 113}, {3063, 114}, {3064, 115}, {3065, 116}, {3066, 117}, {3067, 118},
    {3068, 178}, {3069, 179}, {3070, 180},
};
// clang-format on
static_assert(std::size(kTextIdPairs) == 88);

namespace {

constexpr double kShownSizeStep = 1e-6; // the dialog shows sizes to six decimals

// The engine's text (at most len bytes, a zero ending it sooner) as an editable wide buffer
// of at least len + 1 units; false when it cannot be converted.
bool toDialogText(const char* text, int len, std::vector<wchar_t>* buffer) {
    if (len < 0) len = 0;
    std::string bytes(text ? text : "", text ? strnlen(text, static_cast<size_t>(len)) : 0);
    wchar_t* wide = AnsiToWideAlloc(bytes.c_str());
    if (!wide) return false;
    size_t n = std::wcslen(wide);
    buffer->assign(std::max<size_t>(n, static_cast<size_t>(len)) + 1, 0);
    std::wmemcpy(buffer->data(), wide, n);
    memFree(wide);
    return true;
}

// The dialog's text back into the engine's buffer of len bytes (zeros after the text, no
// closing zero needed when it fills them); false when it cannot be converted or is too long.
bool toEngineText(const wchar_t* text, char* out, int len) {
    if (len < 0) len = 0;
    std::vector<char> bytes(static_cast<size_t>(len) + 1, 0);
    if (!WideToAnsi(text, bytes.data(), len + 1)) return false;
    size_t n = std::strlen(bytes.data());
    std::memset(out, 0, static_cast<size_t>(len));
    std::memcpy(out, bytes.data(), n);
    return true;
}

// The dialog's size back in pixels.  The engine keeps the integer part, so neither the six
// decimals the dialog shows nor the last bit of a conversion may take a pixel off: a size
// that comes back as shown is the one that went in, and a result a rounding error away from
// a whole pixel is that pixel.
double pixelsBack(double pixels, double shown, double units) {
    if (std::fabs(units - shown) <= kShownSizeStep / 2) return pixels;
    const double back = UcsToPixelLength(units), whole = std::nearbyint(back);
    return std::fabs(back - whole) <= 1e-9 * std::max(1.0, std::fabs(whole)) ? whole : back;
}

int32_t showDialog(int32_t kind, int32_t buttonMode, wchar_t* text, int32_t len, double* size,
                   double* orientation, int32_t confidence, PreviewDrawFunc draw1,
                   PreviewDrawFunc draw2, int32_t* train, int32_t* unchanged) {
    const VerifyColour* c = kVerifyColours;
    int32_t done = 0;
    return StartVerifyDialog(nullptr, kind, buttonMode, text, len, size, orientation, confidence,
                             c[0].red, c[0].green, c[0].blue, c[1].red, c[1].green, c[1].blue,
                             c[2].red, c[2].green, c[2].blue, draw1, draw2, &done, train, unchanged,
                             PluginTextId);
}

} // namespace

const wchar_t* PluginTextId(int id) {
    for (const TextIdPair& pair : kTextIdPairs)
        if (pair.id == id) return GetDlgPrompt(pair.prompt);
    return nullptr;
}

int32_t StartVerifyDialog(void* parent, int32_t kind, int32_t buttonMode, wchar_t* text,
                          int32_t len, double* size, double* orientation, int32_t confidence,
                          int32_t red1, int32_t green1, int32_t blue1, int32_t redBack,
                          int32_t greenBack, int32_t blueBack, int32_t red2, int32_t green2,
                          int32_t blue2, PreviewDrawFunc draw1, PreviewDrawFunc draw2,
                          int32_t* done, int32_t* train, int32_t* unchanged, TextIdFunc textId) {
    return RastStartDialog(static_cast<HWND>(parent), kind, buttonMode, text, len, size,
                           orientation, confidence, red1, green1, blue1, redBack, greenBack,
                           blueBack, red2, green2, blue2, draw1, draw2, done, train, unchanged,
                           textId);
}

int PluginTextVerify(int kind, char* text, int len, double* size, double* orientation,
                     int confidence, PreviewDrawFunc draw1, PreviewDrawFunc draw2, int* train) {
    std::vector<wchar_t> buffer;
    if (!toDialogText(text, len, &buffer)) {
        ReportRasterEditError(kPromptTextNotConverted);
        return 0;
    }
    // A null cell is left to the dialog, which neither shows nor writes it.
    const double pixels = size ? *size : 0, shown = PixelToUcsLength(pixels);
    if (size) *size = shown;
    // The label as a text: the bytes after its end are no part of it.
    auto label = [text, len] {
        return text && len > 0 ? std::string(text, strnlen(text, size_t(len))) : std::string();
    };
    const std::string labelBefore = label();
    const double orientationBefore = orientation ? *orientation : 0;
    int32_t unchanged = 0;
    int result = showDialog(kind, textRecog().buttonMode, buffer.data(), len, size, orientation,
                            confidence, draw1, draw2, train, &unchanged);
    if (!unchanged && text && !toEngineText(buffer.data(), text, len)) {
        ReportConversionError(buffer.data());
        result = 0;
    }
    if (size) *size = pixelsBack(pixels, shown, *size);
    // What reaches the trainable patterns: a trained character, or in a review a deleted
    // pattern or one whose label, size or orientation was changed.  A cancel (0) changes none.
    TextRecogState& t = textRecog();
    // (A review's own train answer is not used by the engine.)
    if (t.buttonMode != 1 && train && *train) t.trainablePatternsChanged = true;
    if (t.buttonMode == 1 && result != 0 &&
        (result < 0 || label() != labelBefore || (size && *size != pixels) ||
         (orientation && *orientation != orientationBefore)))
        t.trainablePatternsChanged = true;
    return result;
}

int PluginWordVerify(const char*, const char*, const char* proposal, char* out, int len,
                     double* orientation, int similarity, PreviewDrawFunc draw1,
                     PreviewDrawFunc draw2, int* train) {
    if (len < 0) len = 0;
    int noTrain = 0;
    if (!train) train = &noTrain;
    int32_t kind = *train == 0 ? 2 : 0;
    *train = 0;
    std::vector<wchar_t> buffer;
    if (!toDialogText(proposal, len, &buffer)) {
        ReportRasterEditError(kPromptTextNotConverted);
        return 0;
    }
    double size = static_cast<double>(std::wcslen(buffer.data())); // characters, not bytes
    int32_t unchanged = 0;
    int result = showDialog(kind, 2, buffer.data(), len, &size, orientation, similarity, draw1,
                            draw2, train, &unchanged);
    if (!out) return result;
    if (result < 0) {
        size_t shown = proposal ? strnlen(proposal, static_cast<size_t>(len)) : 0;
        std::memset(out, 0, static_cast<size_t>(len));
        if (shown) std::memcpy(out, proposal, shown);
        *train = 0;
    } else if (!toEngineText(buffer.data(), out, len)) {
        ReportConversionErrorIn(L"TextWord");
        result = 0;
    }
    return result;
}
