// SPDX-License-Identifier: MIT
// The selection in force and the per-file operations over it. What each kind
// does comes from the kind table (kinds.h); a state carries its kind and form.
#include "engine/checksum.h"

#include "engine/kinds.h"

namespace brivox {
namespace {

// The selection in force: one for the program, changed only by SelectMethod.
// Null before the first selection.
struct Selection {
    const KindDescriptor* row = nullptr;
    EngineForm form = EngineForm::Plain;
};
Selection selection;

// The row of a kind number, unknown kinds (6, above 12) taking KIND_CRC16's.
const KindDescriptor& RowOrCrc16(std::uint16_t kind) {
    const KindDescriptor* row = FindKind(kind);
    return row ? *row : *FindKind(KIND_CRC16);
}

void Start(CHECKSUMSTATE& state, const KindDescriptor& row, EngineForm form) {
    state.width = row.width;
    state.kind = row.kind;
    state.form = static_cast<std::uint8_t>(form);
    state.unreduced = false;
    state.words = row.initialWords;
    if (row.digest) state.bitCount = 0;
}

}  // namespace

std::uint16_t KindOfMethod(int selectedIndex) {
    if (selectedIndex < 0 || selectedIndex >= kMethodCount) selectedIndex = 0;
    return methodKinds[static_cast<std::size_t>(selectedIndex)];
}

void SelectMethod(std::uint16_t kind) { selection = {&RowOrCrc16(kind), ChosenEngineForm()}; }

std::uint16_t CurrentKind() { return selection.row ? selection.row->kind : 0; }
std::int16_t CurrentWidth() { return selection.row ? selection.row->width : 0; }

void UpdateCrc16(CHECKSUMSTATE& state, std::span<const std::uint8_t> piece) {
    const Crc16Table& table = *RowOrCrc16(state.kind).crc16Table;
    const auto low = static_cast<std::uint16_t>(state.words[0]);
    state.words[0] = (state.words[0] & 0xFFFF0000u) | Crc16Bytes(table, low, piece);
}

void UpdateCrc32(CHECKSUMSTATE& state, std::span<const std::uint8_t> piece) {
    state.words[0] = Crc32Bytes(crc32TableEDB88320, state.words[0], piece);
}

void InitChecksum(CHECKSUMSTATE& state) {
    if (selection.row) {
        Start(state, *selection.row, selection.form);
        return;
    }
    state.width = 0;
    state.kind = kNoKind;
    state.unreduced = false;
    state.words = {0, 0, 0, 0};
}

void InitChecksum(CHECKSUMSTATE& state, std::uint16_t kind) { Start(state, RowOrCrc16(kind), ChosenEngineForm()); }

void UpdateChecksum(CHECKSUMSTATE& state, std::span<const std::uint8_t> piece) {
    if (const KindDescriptor* row = FindKind(state.kind)) row->update[state.form](state, piece);
}

void FinishChecksum(CHECKSUMSTATE& state) {
    const KindDescriptor* row = FindKind(state.kind);
    if (!row) return;
    if (row->reduceAtFinish) row->update[state.form](state, {});
    state.words[0] ^= row->finalXor;
}

std::string_view FormatChecksum(const CHECKSUMSTATE& state, ChecksumText& text) {
    static constexpr char digits[] = "0123456789abcdef";
    std::size_t length = 0;
    auto put = [&](std::uint32_t value, int hexDigits) {
        for (int i = hexDigits - 1; i >= 0; --i) text[length++] = digits[(value >> (4 * i)) & 0xF];
    };
    switch (state.unreduced ? 0 : state.width) {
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
