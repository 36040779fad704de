// SPDX-License-Identifier: MIT
// The selection in force and the per-file operations over it. What each kind
// does comes from the kind table (kinds.h); a state carries its kind and form.
#include "engine/checksum.h"

#include <algorithm>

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
    if (IsStandardKind(row.kind)) {
        StartStandard(state, form >= EngineForm::Vector);
    } else {
        state.standard.clear();
    }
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
    state.standard.clear();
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
    if (IsStandardKind(row->kind)) FinishStandard(state);
}

// ---- One file in parts ------------------------------------------------------------
namespace {

// The register carried over one zero byte, c -> (c >> 8) ^ T[c & 0xFF], is the
// register times x^8 modulo the generator P, in reflected bit order (bit
// width - 1 is x^0): the table's constant K = T[0x80] is P without its top
// term, and times x is one right shift that adds K when a bit falls out. So a
// register carried over n zero bytes is the register times x^(8n) mod P, and
// x^(8n) comes from x^8 by squaring, about log2(n) products of width steps
// each. (This holds for any K: P need not be irreducible.)
template <class Word>
Word TimesModP(Word a, Word b, Word k) {
    constexpr Word xToThe0 = static_cast<Word>(Word{1} << (8 * sizeof(Word) - 1));
    Word product = 0;
    for (Word m = xToThe0; m != 0; m = static_cast<Word>(m >> 1)) {
        if (a & m) product ^= b;
        b = static_cast<Word>((b & 1) ? (b >> 1) ^ k : b >> 1);
    }
    return product;
}

template <class Word>
Word ShiftOver(const std::array<Word, 256>& table, Word reg, std::uint64_t zeroBytes) {
    const Word k = table[0x80];
    Word power = static_cast<Word>(Word{1} << (8 * sizeof(Word) - 9));  // x^8, squared as we go
    for (; zeroBytes != 0; zeroBytes >>= 1) {
        if (zeroBytes & 1) reg = TimesModP(reg, power, k);
        if (zeroBytes > 1) power = TimesModP(power, power, k);
    }
    return reg;
}

alignas(4096) constexpr std::uint8_t zeroBlock[kZeroBlock] = {};

}  // namespace

std::span<const std::uint8_t> ZeroBlock() { return zeroBlock; }

bool ComputesZeroRuns(std::uint16_t kind) {
    const KindDescriptor* row = FindKind(kind);
    return row && !row->digest;
}

void UpdateChecksumZeros(CHECKSUMSTATE& state, std::uint64_t count) {
    const KindDescriptor* row = FindKind(state.kind);
    if (!row || count == 0) return;
    if (row->digest) {
        for (; count > 0; count -= std::min<std::uint64_t>(count, kZeroBlock))
            UpdateChecksum(state, ZeroBlock().first(static_cast<std::size_t>(std::min<std::uint64_t>(count, kZeroBlock))));
        return;
    }
    if (row->crc16Table) {
        row->update[state.form](state, {});  // a folded state back to its register
        const auto reg = static_cast<std::uint16_t>(state.words[0]);
        state.words[0] = (state.words[0] & 0xFFFF0000u) | ShiftOver<std::uint16_t>(*row->crc16Table, reg, count);
    } else if (row->crc32Table) {
        row->update[state.form](state, {});
        state.words[0] = ShiftOver<std::uint32_t>(*row->crc32Table, state.words[0], count);
    }
    // The sums: a zero byte adds nothing.
}

bool CanJoinParts(std::uint16_t kind) {
    const KindDescriptor* row = FindKind(kind);
    return row && (!row->digest || kind == KIND_BLAKE3);
}

void InitChecksumOfPart(CHECKSUMSTATE& state, std::uint16_t kind, bool first) {
    InitChecksum(state, kind);
    if (!first) state.words = {0, 0, 0, 0};
}

void InitChecksumOfPartAt(CHECKSUMSTATE& state, std::uint16_t kind, std::uint64_t offset) {
    InitChecksumOfPart(state, kind, offset == 0);
    if (state.kind == KIND_BLAKE3)
        StartStandard(state, static_cast<EngineForm>(state.form) >= EngineForm::Vector, offset, true);
}

void JoinPart(CHECKSUMSTATE& whole, const CHECKSUMSTATE& part, std::uint64_t partLength) {
    if (whole.kind == KIND_BLAKE3) {
        JoinStandardPart(whole, part);
        return;
    }
    const KindDescriptor* row = FindKind(whole.kind);
    if (!row || row->digest) return;
    if (row->crc16Table) {
        const auto reg = static_cast<std::uint16_t>(whole.words[0]);
        whole.words[0] = ShiftOver<std::uint16_t>(*row->crc16Table, reg, partLength) ^ (part.words[0] & 0xFFFF);
    } else if (row->crc32Table) {
        whole.words[0] = ShiftOver<std::uint32_t>(*row->crc32Table, whole.words[0], partLength) ^ part.words[0];
    } else {
        whole.words[0] += part.words[0];  // the sums, modulo 2^32
    }
}

std::string_view FormatChecksum(const CHECKSUMSTATE& state, ChecksumText& text) {
    static constexpr char digits[] = "0123456789abcdef";
    std::size_t length = 0;
    auto put = [&](std::uint32_t value, int hexDigits) {
        for (int i = hexDigits - 1; i >= 0; --i) text[length++] = digits[(value >> (4 * i)) & 0xF];
    };
    if (IsStandardKind(state.kind)) {
        for (std::uint8_t byte : StandardDigest(state)) put(byte, 2);
        text[length] = '\0';
        return {text.data(), length};
    }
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
