// The glyphs of the code page 850 screen font, for a terminal that shows
// Unicode: the program's texts are code page 850 bytes, and the PC screen
// shows a picture for every byte, control bytes included.
#pragma once

#include <cstdint>
#include <string>

namespace calshift {

// The Unicode code point of the glyph the screen shows for `byte`.
char16_t Cp850Glyph(uint8_t byte);
// Appends that glyph's UTF-8 form.
void AppendGlyphUtf8(std::string& out, uint8_t byte);

}  // namespace calshift
