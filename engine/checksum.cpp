// The selection in force and the per-file operations over it.
#include "engine/checksum.h"

#include "engine/algorithms.h"
#include "engine/forms.h"

namespace brivox {
namespace {

// The selection in force: one for the program, changed only by SelectMethod.
// The table pointers always name a table (the tables are constants), so a
// CRC routine can never read a missing one.
struct Selection {
    std::uint16_t currentKind = 0;
    std::int16_t currentWidth = 0;
    UpdateRoutine updateRoutine = nullptr;
    const Crc16Table* crc16Table = &crc16TableA001;
    const Crc32Table* crc32Table = &crc32TableEDB88320;
};
Selection selection;

// Each select takes the plain routine or, above the Plain form, the faster
// form of the same kind (forms.h). A CRC's faster forms are found by the
// table's constant, which is its entry 128: the single bit of 0x80 leaves the
// register at the eighth step and brings the constant in.
void SelectCrc16(const Crc16Table& table) {
    selection.currentWidth = 16;
    const EngineForm form = ChosenEngineForm();
    selection.updateRoutine = form == EngineForm::Plain ? UpdateCrc16 : FastCrcRoutine(table[128], form);
    selection.crc16Table = &table;
}

void SelectCrc32(const Crc32Table& table) {
    selection.currentWidth = 32;
    const EngineForm form = ChosenEngineForm();
    selection.updateRoutine = form == EngineForm::Plain ? UpdateCrc32 : FastCrcRoutine(table[128], form);
    selection.crc32Table = &table;
}

void SelectDigest(UpdateRoutine plain, UpdateRoutine fast) {
    selection.currentWidth = 128;
    selection.updateRoutine = ChosenEngineForm() == EngineForm::Plain ? plain : fast;
}

void SelectSum(std::int16_t width) {
    selection.currentWidth = width;
    const EngineForm form = ChosenEngineForm();
    selection.updateRoutine = form == EngineForm::Plain ? UpdateSum : FastSumRoutine(form);
}

bool IsCrcKind(std::uint16_t kind) {
    switch (kind) {
        case KIND_CRC16: case KIND_CRC16_REVERSE: case KIND_CCITT: case KIND_CCITT_REVERSE:
        case KIND_LRC16: case KIND_CRC32: case KIND_CRC32_INVERTED:
            return true;
        default:
            return false;
    }
}

}  // namespace

std::uint16_t KindOfMethod(int selectedIndex) {
    if (selectedIndex < 0 || selectedIndex >= kMethodCount) selectedIndex = 0;
    return methodKinds[static_cast<std::size_t>(selectedIndex)];
}

void SelectMethod(std::uint16_t kind) {
    selection.currentKind = kind;
    switch (kind) {
        case KIND_CRC16: SelectCrc16(crc16TableA001); break;
        case KIND_CRC16_REVERSE: SelectCrc16(crc16TableC002); break;
        case KIND_CCITT: SelectCrc16(crc16Table8408); break;
        case KIND_CCITT_REVERSE: SelectCrc16(crc16Table8810); break;
        case KIND_LRC16: SelectCrc16(crc16Table8000); break;
        case KIND_CRC32:
        case KIND_CRC32_INVERTED: SelectCrc32(crc32TableEDB88320); break;
        case KIND_MD4: SelectDigest(UpdateMd4, FastMd4Routine()); break;
        case KIND_MD5: SelectDigest(UpdateMd5, FastMd5Routine()); break;
        case KIND_SUM8: SelectSum(8); break;
        case KIND_SUM16: SelectSum(16); break;
        case KIND_SUM32: SelectSum(32); break;
        default:  // kind 6 and anything above 12
            selection.currentKind = KIND_CRC16;
            SelectCrc16(crc16TableA001);
            break;
    }
}

std::uint16_t CurrentKind() { return selection.currentKind; }
std::int16_t CurrentWidth() { return selection.currentWidth; }
UpdateRoutine CurrentUpdateRoutine() { return selection.updateRoutine; }

void UpdateCrc16(CHECKSUMSTATE& state, std::span<const std::uint8_t> piece) {
    const auto low = static_cast<std::uint16_t>(state.words[0]);
    state.words[0] = (state.words[0] & 0xFFFF0000u) | Crc16Bytes(*selection.crc16Table, low, piece);
}

void UpdateCrc32(CHECKSUMSTATE& state, std::span<const std::uint8_t> piece) {
    state.words[0] = Crc32Bytes(*selection.crc32Table, state.words[0], piece);
}

void InitChecksum(CHECKSUMSTATE& state) {
    state.width = selection.currentWidth;
    switch (selection.currentKind) {
        case KIND_CRC32_INVERTED:
            state.words = {0xFFFFFFFFu, 0, 0, 0};
            break;
        case KIND_MD4:
        case KIND_MD5:
            // The initial chaining values of both RFCs: the bytes 01 23 45 67
            // 89 ab cd ef fe dc ba 98 76 54 32 10, read least significant first.
            state.bitCount = 0;
            state.words = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u};
            break;
        default:
            state.words = {0, 0, 0, 0};
            break;
    }
}

void UpdateChecksum(CHECKSUMSTATE& state, std::span<const std::uint8_t> piece) {
    if (selection.updateRoutine) selection.updateRoutine(state, piece);
}

void FinishChecksum(CHECKSUMSTATE& state) {
    // An empty piece leaves a CRC unchanged and brings a state that a faster
    // form holds unreduced back to its register (forms.h). After a last piece
    // it is so already; this keeps a caller that skipped it correct.
    if (IsCrcKind(selection.currentKind) && selection.updateRoutine) selection.updateRoutine(state, {});
    if (selection.currentKind == KIND_CRC32_INVERTED) state.words[0] = ~state.words[0];
}

std::string_view FormatChecksum(const CHECKSUMSTATE& state, ChecksumText& text) {
    static constexpr char digits[] = "0123456789abcdef";
    std::size_t length = 0;
    auto put = [&](std::uint32_t value, int hexDigits) {
        for (int i = hexDigits - 1; i >= 0; --i) text[length++] = digits[(value >> (4 * i)) & 0xF];
    };
    switch (state.width) {
        case 8: put(state.words[0] & 0xFF, 2); break;
        case 16: put(state.words[0] & 0xFFFF, 4); break;
        case 32: put(state.words[0], 8); break;
        case 128:
            for (std::uint32_t word : state.words)
                for (int byte = 0; byte < 4; ++byte) put((word >> (8 * byte)) & 0xFF, 2);
            break;
        default: break;  // no kind was selected: the empty text
    }
    text[length] = '\0';
    return {text.data(), length};
}

}  // namespace brivox
