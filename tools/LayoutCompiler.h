#pragma once
// The window layout compiler: a readable ".layout" source to the "VWIN" bytes the layout reader
// reads. It computes every length (window data, class data, padding, child counts) and refuses
// what the reader would misread: children under a class other than "KNTR", a second top-level
// record or one that is not a "KNTR", a "TXTS" record whose class-data version is not 1, values
// that do not fit their fields, a splitter naming a side view that does not come before it.
//
// Source: one item per line, "#" starts a comment, words are separated by blanks, texts are in
// double quotes (\" and \\ inside). First the window block, then exactly one top-level view:
//
//   window
//     rect 0 0 450 330                 # left top right bottom
//     style 0x1000000F                 # the platform window style
//     close 1100                       # close command (0 none)
//     extra 0                          # handed to UWindow::SetExtraWord
//     limits 300 200 1200 900          # minimum and maximum content width and height
//     background default | background theme 10 | background rgb 11 22 33
//     title "Sample"
//   end
//   view KNTR                          # a class code of four characters
//     bounds 0 0 450 330
//     id root                          # four characters, or 0
//     command 0
//     flags visible enabled focus      # names, or a number; "raw 0x2" adds other bits
//     anchors right bottom             # left top right bottom report, or a number
//     default 700                      # KNTR: default and cancel commands, key options
//     cancel 701
//     keys 3
//     view QAA!
//       ...
//     end
//   end
//
// Other class items: HOLD "words A B"; any class "version N" and "data" followed by hex bytes.
// Class items of the view classes (the class data is laid out from them; 'data' cannot join them):
//   BUTN   title "OK"  ring                        (ring: the default-button ring)
//   IBTN   title "..."  icon N  style N
//   INVB   options N                               (0x1 double click, 0x2 enter, 0x4 leave)
//   TIKB   title "..."  radio  checked  mixed
//   KLBL, LABL  text "..."  align N              (the text-drawing flags)
//   BOX!   title "..."  style N
//   PRGS   value N  maximum N
//   IMGS   permissions N  pane N  minwidth N  minheight N  maxwidth N  maxheight N   (0: no maximum)
//   SLDR   value N  maximum N  large                (large: the larger thumb)
//   SPRZ   horizontal  collapse1  collapse2  frame  min1 N  max1 N  min2 N  max2 N
//          side1 ID...  side2 ID...                 (up to six ids each, of earlier siblings only)
//   TXTS   text "..."  name "..."  forbidden "..."   (the initial text; the field name the alert
//                                                    shows; the characters the field refuses)
//          options readonly noselect escapeclears changes return enter
//          pane hbar vbar growroom noframe nobackground nofocuslook arrowkeys keypad
//          validate trim nowhitespace singleline ignorecase integer email
//          minimum N  maximum N                      (signed; lengths in bytes, or the value with
//                                                    'integer'; maximum 0: none)
//          Bits take names or numbers. Refused: bits a field does not read, a minimum above a
//          non-zero maximum, a negative length maximum (no text could pass either).
#include <cstdint>
#include <string>
#include <vector>

namespace LayoutCompiler {
// The VWIN bytes; on a refusal, empty with *error and *line (1-based) set.
std::vector<uint8_t> Compile(const std::string& source, std::string* error, int* line);
}  // namespace LayoutCompiler
