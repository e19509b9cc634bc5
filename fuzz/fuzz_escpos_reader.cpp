// The ESC/POS reader takes any byte stream: it answers with what a printer would do or refuses
// with a ReadError, never more.

#include "domain/escpos/EscPosReader.h"

#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const kalvory::escpos::PrintedDocument document =
            kalvory::escpos::EscPosReader().read(std::span<const std::uint8_t>(data, size));
        (void)document.texts();
        (void)document.cuts();
        (void)document.drawerPulses();
        for (const auto& line : document.lines()) {
            (void)line.height();
        }
    } catch (const kalvory::escpos::ReadError&) {
    }
    return 0;
}
