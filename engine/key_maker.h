// A key maker: the caller's routine that an index may take its keys from in place of a key
// expression. The index routines call it with the indexed table's area current and the record
// to key read; it returns the key text in OEM bytes. The build takes the key length from the
// text it gives for the first record keyed; every key is padded with blanks or cut to that
// length.
#pragma once

#include <string>

namespace engine {

using TKeyMaker = std::string (*)();

}  // namespace engine
