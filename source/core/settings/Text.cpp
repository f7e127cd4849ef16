#include "Text.h"

#include "Error.h"

#include <algorithm>
#include <climits>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

namespace {

// ICU's name; "windows-1252" is an alias that ICU reports as ambiguous, which is harmless here.
constexpr const char* kEarlierCodePage = "windows-1252";

struct TConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using TConverter = std::unique_ptr<UConverter, TConverterCloser>;

[[noreturn]] void ThrowIcuError(const char* what, UErrorCode status) {
    throw TError(std::string(what) + ": " + u_errorName(status));
}

TConverter OpenConverter(const char* name) {
    UErrorCode status = U_ZERO_ERROR;
    TConverter converter(ucnv_open(name, &status));
    if (U_FAILURE(status) || !converter) ThrowIcuError("Cannot open the text converter", status);
    return converter;
}

// Streams the whole source through ICU's pivot buffer, so that no length has to fit ICU's 32-bit
// counts. Returns the status of the conversion; out receives what was converted up to a failure.
UErrorCode Convert(UConverter* target, UConverter* source, std::string_view input, std::string& out) {
    // ICU refuses a null source, which is what an empty buffer may hand over.
    if (input.empty()) return U_ZERO_ERROR;
    UChar pivot[1024];
    UChar* pivotSource = pivot;
    UChar* pivotTarget = pivot;
    const char* next = input.data();
    const char* end = input.data() + input.size();
    char buffer[8192];
    out.reserve(out.size() + input.size());
    bool reset = true;
    for (;;) {
        char* written = buffer;
        UErrorCode status = U_ZERO_ERROR;
        ucnv_convertEx(target, source, &written, buffer + sizeof buffer, &next, end, pivot, &pivotSource,
                       &pivotTarget, pivot + std::size(pivot), reset, true, &status);
        reset = false;
        out.append(buffer, static_cast<std::size_t>(written - buffer));
        if (status != U_BUFFER_OVERFLOW_ERROR) return status;
    }
}

std::string ConvertOrThrow(UConverter* target, UConverter* source, std::string_view input) {
    std::string out;
    UErrorCode status = Convert(target, source, input, out);
    if (U_FAILURE(status)) ThrowIcuError("Cannot convert text", status);
    return out;
}

std::unique_ptr<icu::Collator> MakeCollator(const icu::Locale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(locale, status));
    if (U_FAILURE(status) || !collator) return nullptr;
    collator->setStrength(icu::Collator::SECONDARY);
    return collator;
}

bool IgnoresCase(const icu::Collator& collator) {
    UErrorCode status = U_ZERO_ERROR;
    bool ascii = collator.compare(icu::UnicodeString(u"A"), icu::UnicodeString(u"a"), status) == UCOL_EQUAL;
    bool umlaut =
        collator.compare(icu::UnicodeString(u"\u00C4"), icu::UnicodeString(u"\u00E4"), status) == UCOL_EQUAL;
    return U_SUCCESS(status) && ascii && umlaut;
}

// The POSIX locale (what ICU picks with LANG and LC_ALL unset, or set to C) orders code points and so
// keeps "A" and "a" apart even at secondary strength; the root collation is the language-neutral
// order that does ignore case.
std::unique_ptr<icu::Collator> MakeNameCollator() {
    std::unique_ptr<icu::Collator> collator = MakeCollator(icu::Locale::getDefault());
    if (collator && IgnoresCase(*collator)) return collator;
    collator = MakeCollator(icu::Locale::getRoot());
    if (!collator) throw TError("Cannot create the text collator");
    return collator;
}

const icu::Collator& NameCollator() {
    static const std::unique_ptr<icu::Collator> collator = MakeNameCollator();
    return *collator;
}

} // namespace

std::string DecodeText(std::span<const std::uint8_t> bytes) {
    std::string_view input(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const char* encoding = nullptr;
    std::size_t markLength = 0;
    auto startsWith = [&](std::initializer_list<std::uint8_t> mark) {
        return bytes.size() >= mark.size() && std::equal(mark.begin(), mark.end(), bytes.begin());
    };
    if (startsWith({0xFF, 0xFE})) {
        encoding = "UTF-16LE";
        markLength = 2;
    } else if (startsWith({0xFE, 0xFF})) {
        encoding = "UTF-16BE";
        markLength = 2;
    } else if (startsWith({0xEF, 0xBB, 0xBF})) {
        encoding = "UTF-8";
        markLength = 3;
    } else {
        // In both UTF-8 and Windows-1252 a zero byte is the character NUL, which ends the text; what
        // follows it does not decide how the rest reads.
        input = input.substr(0, input.find('\0'));
        encoding = IsValidUtf8(input) ? "UTF-8" : kEarlierCodePage;
    }

    TConverter source = OpenConverter(encoding);
    TConverter target = OpenConverter("UTF-8");
    std::string text = ConvertOrThrow(target.get(), source.get(), input.substr(markLength));
    // In UTF-8 a zero byte is always the character NUL.
    std::size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
    return text;
}

bool IsValidUtf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<std::uint8_t>(bytes[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // The length of the sequence and the range its second byte must lie in, which is where
        // overlong forms, surrogates and code points past U+10FFFF are ruled out.
        std::size_t length = 0;
        std::uint8_t low = 0x80;
        std::uint8_t high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        if (bytes.size() - i < length) return false;
        const auto second = static_cast<std::uint8_t>(bytes[i + 1]);
        if (second < low || second > high) return false;
        for (std::size_t k = 2; k < length; ++k) {
            const auto next = static_cast<std::uint8_t>(bytes[i + k]);
            if (next < 0x80 || next > 0xBF) return false;
        }
        i += length;
    }
    return true;
}

std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
        if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
    }
    return lines;
}

std::vector<std::uint8_t> EncodeText(std::string_view utf8) {
    if (IsValidUtf8(utf8)) return {utf8.begin(), utf8.end()};
    // Decoding UTF-8 replaces each malformed sequence with U+FFFD; encoding it again gives the bytes.
    TConverter source = OpenConverter("UTF-8");
    TConverter target = OpenConverter("UTF-8");
    std::string bytes = ConvertOrThrow(target.get(), source.get(), utf8);
    return {bytes.begin(), bytes.end()};
}

std::string CollationKey(std::string_view utf8) {
    // ICU counts in 32 bits; no name comes near this.
    if (utf8.size() > static_cast<std::size_t>(INT32_MAX))
        throw TError(ErrorKind::Range, "Range check error");
    icu::UnicodeString text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<std::int32_t>(utf8.size())));
    const icu::Collator& collator = NameCollator();
    std::string key(64, '\0');
    auto fill = [&] {
        return collator.getSortKey(text, reinterpret_cast<std::uint8_t*>(key.data()),
                                   static_cast<std::int32_t>(key.size()));
    };
    std::int32_t length = fill();
    if (length > static_cast<std::int32_t>(key.size())) {
        key.resize(static_cast<std::size_t>(length));
        length = fill();
    }
    if (length <= 0) throw TError("Cannot make the collation key of a name");
    // Drop ICU's terminating zero byte: keys then compare as plain byte strings.
    key.resize(static_cast<std::size_t>(length) - 1);
    return key;
}

int CompareText(std::string_view a, std::string_view b) {
    int order = CollationKey(a).compare(CollationKey(b));
    return (order > 0) - (order < 0);
}
