// SPDX-License-Identifier: MIT
// Runs arbitrary sequences of assignment, append, self-append, copy and
// substring on the module-safe strings against std::basic_string, checking
// text, length and the capacity invariants after every step.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "osdep/DLLString.h"

using tl::kestrel::DLLString;
using tl::kestrel::DLLWString;
using tl::kestrel::WChar;

namespace {

// Applies each operation to a module-safe string and to a standard string kept as its model, then
// compares the two. Each round takes an operation byte and a size byte, and some operations read a
// third. The narrow and wide pairs live across rounds, so later operations meet whatever length
// and capacity earlier ones left. A mismatch aborts, which the fuzzer reports as a crash on that
// input.
void Check(bool condition) {
  if (!condition) std::abort();
}

// The length is compared first because the text check reads that many characters; capacity does
// not count the terminator.
void Same(const DLLString& s, const std::string& model) {
  Check(s.length() == model.size());
  Check(s.length() <= s.capacity());
  Check(std::string(s.c_str(), s.length()) == model);
  Check(s.c_str()[s.length()] == '\0');
}

void Same(const DLLWString& s, const std::basic_string<WChar>& model) {
  Check(s.length() == model.size());
  Check(s.length() <= s.capacity());
  Check(std::basic_string<WChar>(s.begin(), s.end()) == model);
  Check(*s.end() == WChar());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  DLLString narrow;
  std::string narrowModel;
  DLLWString wide;
  std::basic_string<WChar> wideModel;
  std::size_t at = 0;
  // Yields 0 once the input is used up, so an operation cut short still runs, with zero for its
  // missing numbers.
  auto next = [&]() -> std::uint8_t { return at < size ? data[at++] : 0; };
  while (at < size) {
    std::uint8_t op = next();
    std::size_t n = next();
    // With op 27 and n 70 this is six times 'b' (70 % 64, 27 % 26), and 27 % 9 selects case 0.
    std::string piece(n % 64, static_cast<char>('a' + op % 26));
    switch (op % 9) {
      case 0: {  // assignment of an outside text
        // Read before the assignment, which may change it. From capacity 40, 41 characters grow it
        // to 41, 20 keep it at 40, and 19 shrink it to 19, since 38 < 40.
        std::size_t capacity = narrow.capacity();
        narrow = piece.c_str();
        narrowModel = piece;
        Check(narrow.capacity() ==
              (piece.size() > capacity || 2 * piece.size() < capacity ? piece.size() : capacity));
        break;
      }
      case 1:
        narrow += DLLString(piece.c_str());
        narrowModel += piece;
        break;
      case 2:
        // The source is the buffer being extended, so its text must survive any reallocation.
        narrow += narrow;
        narrowModel += narrowModel;
        break;
      case 3: {  // assignment from its own tail
        // The + 1 lets the offset reach the terminator, which assigns an empty tail.
        std::size_t from = narrowModel.empty() ? 0 : n % (narrowModel.size() + 1);
        narrow = narrow.c_str() + from;
        narrowModel = narrowModel.substr(from);
        break;
      }
      case 4: {
        DLLString copy(narrow);
        // A copy is allocated to fit its text, whatever spare room the source has.
        Check(copy.capacity() == copy.length());
        Same(copy, narrowModel);
        narrow = copy;
        break;
      }
      case 5:
        wide.append(n % 40, static_cast<WChar>(op));
        wideModel.append(n % 40, static_cast<WChar>(op));
        break;
      case 6:
        wide += wide;
        wideModel += wideModel;
        break;
      case 7: {
        std::size_t position = wideModel.empty() ? 0 : n % (wideModel.size() + 1);
        std::size_t count = next();
        // A count of 255 stands for npos; other counts may run past the end and must be clipped as
        // the model clips them.
        DLLWString part = wide.substr(position, count == 255 ? DLLWString::npos : count);
        wide = part;
        wideModel = wideModel.substr(position, count == 255 ? std::string::npos : count);
        break;
      }
      default: {
        DLLWString other(static_cast<std::size_t>(n % 50), static_cast<WChar>('x'));
        wide = wide + other;
        wideModel += std::basic_string<WChar>(n % 50, static_cast<WChar>('x'));
        std::size_t found = wide.find(static_cast<WChar>('x'), n % 8);
        // Not found is translated between the two npos constants rather than assuming they are
        // equal.
        Check(found == (wideModel.find(static_cast<WChar>('x'), n % 8) == std::string::npos
                            ? DLLWString::npos
                            : wideModel.find(static_cast<WChar>('x'), n % 8)));
        break;
      }
    }
    // Self-append doubles the text, so without this reset a few dozen input bytes could exhaust
    // memory.
    if (narrowModel.size() > (1u << 16)) {
      narrow = "";
      narrowModel.clear();
    }
    if (wideModel.size() > (1u << 16)) {
      wide = DLLWString();
      wideModel.clear();
    }
    Same(narrow, narrowModel);
    Same(wide, wideModel);
  }
  return 0;
}
