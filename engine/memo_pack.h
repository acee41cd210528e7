// Whole-file memo routines, reached through MemoHooks slots 1, 4 and 6: packing the memo file of
// the current table, copying one memo from another open table, and appending a text as a new
// memo. Each works in the generation and block size of the memo file it writes (its
// TMemoFileRec); every failure goes through the memo error rule (the memo lock is released, then
// SetError), so with AbortOnError on it ends the program.
#pragma once

#include <cstdint>
#include <string>

namespace engine {

// Rewrites the memo file of the current area so that it holds only the memos that records refer
// to, in record and field order, each on a block boundary, without free list or abandoned
// blocks; the memo fields get their new numbers (a BLOB reference stays negative).
//
// Memo layouts are told apart by a memo's first 8 bytes, as the reader does: 0xFFFF, 8 and the
// stored length make a block-header memo, copied by its length (in both generations: its text
// may hold 0x1A); anything else is plain text ended by the first 0x1A. A plain memo keeps its
// layout in a generation-131 pack and becomes a block-header memo in a generation-139 pack; a
// BLOB memo always becomes one. Block counts follow the module's space rule: a memo of S bytes
// occupies (S + B - 1) div B blocks.
//
// Requires an exclusive area with a memo file (215, 1019, 225 otherwise) and free space of at
// least the memo file's size (1012). The table file is held in the exclusive share mode while
// the pack runs, whatever share mode the area holds it in (225 while another program has it
// open). A journal of an earlier pack is settled first. The pack then runs in three phases, so
// that it is installed only whole:
//   1. build: every memo a record refers to is copied into the pack file, built beside the memo
//      file under the name folder + base name + ".$$$" (PackFileName); the new numbers are only
//      collected. The pack file is then completed, flushed to the disk, closed and reopened in
//      the memo file's open mode.
//   2. renumber: a journal beside the table records every number that changes (pack_journal.h)
//      and is flushed with its folder; then, with halting held off, the records get their new
//      numbers and the table is flushed. A pack that changes no number writes no journal.
//   3. install: one rename puts the pack file in place of the memo file (the descriptor opened
//      in phase 1 follows it), the folder is flushed, the journal removed, and the old
//      descriptor closed.
// The first failure stops the pack. A failure before the rename gives the records their old
// numbers back, drops the journal and leaves the old memo file in use (the pack file stays on
// disk); when even that cannot be written, the area is closed with the error and the journal
// completes the pack at the next open that can hold the table exclusively. A journal that cannot
// be removed (a removal is tried twice) although the table agrees with the memo file in use
// closes the area with the error too, since any write would make the journal wrong; the next
// open settles it. A process that dies at any moment leaves the old state, the packed one, or a
// journal from which the next open that can hold the table exclusively (or the next pack)
// completes or drops the pack.
//
// Afterwards the current record's buffer holds the memo numbers the file holds (its other
// fields keep what the caller put there and has not saved yet), so a later Replace writes the
// new numbers.
void PackMemoFile();

// Copies memo `ref` of the table in work area `src_area` into the memo file of the current area
// and returns its block number there: negative for a negative (BLOB) reference, whose absolute
// value is left in `ref`. 0 for reference 0 (nothing is touched) and on failure (reported; 215 or
// 1019 when either area cannot use memos, 1003 when the reference lies outside the source file).
// The memo keeps its layout's text: into generation 131 it arrives as plain text ended by 0x1A,
// into generation 139 as a block-header memo in blocks taken from the free list or the end.
int32_t CopyMemo(uint8_t src_area, int32_t& ref);

// Appends `s` unchanged as a new memo of the current area and returns its block number; 0 when
// `s` is empty or holds only characters up to blank (nothing is written) and on failure.
int32_t WriteTextMemo(const std::string& s);

}  // namespace engine
