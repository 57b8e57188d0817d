// Base-name patterns: '*', '?', bracket sets and brace groups.
//
// How the matcher is built
// ========================
// The rules (the plain recursive rendering lives in tests/reference/):
// bytes compare as unsigned values, '?' takes one byte, '*' tries the rest of
// the pattern at each byte of the name but never at its end ('a**' does not
// match 'a'), a bracket set is read member by member against the byte tested
// (bracket_set.h: one reader for every walk; a taken range consumes its
// upper bound, even a ']', so a set's extent can depend on the byte), and a
// brace group tries each alternative followed by the rest of the text after
// its '}'. An unclosed set or group gives -1; once inside a '*' or a group,
// any result other than 0 counts as a match.
//
// The group scan (group_tree.h) pairs braces reading a set from its '[' to
// the next ']'. Every walk stops only where that scan would (scan_set_close
// in bracket_set.h), so every group the walk meets is one of the scan's.
//
// build sorts a pattern into one of four forms (pattern_form.h) and prepares
// what its walk needs once; match only executes:
//   literal      no '*', '?', '[' or '{': a whole-string compare. O(n).
//   plain        '*', '?' and sets of fixed extent (fixed_set_end): every
//                token but '*' consumes one byte, so when a token fails only
//                the last '*' passed needs to move on, one byte at a time
//                (one_restart_walk.h); what earlier stars could try instead
//                is covered by it. O(n·m), O(n + m) for one star, and the
//                fixed-width tail after the last '*' is compared with the
//                name's end at once.
//   flat groups  as plain, with up to 8 closed flat groups and 32 spellings:
//                the plain patterns it stands for, written into the block by
//                build (spellings.h), each walked as plain. A spelling that
//                ends in a '*' a group followed would try the empty rest the
//                pattern never tries, so such patterns are general.
//                O(s·n·m).
//   general      anything else: an automaton over remaining texts
//                (compiled_pattern.h), compiled by build (pattern_compiler.h)
//                and executed by match (automaton_walk.cpp). Exact because a
//                state is the very text the rules would go on matching, and
//                equal texts behave alike; bounded because every state and
//                edge is taken at most once per name position:
//                O((n + 1)·(S/32 + E)), S ≤ m + 1 + K states and
//                E ≤ m + K edges: at most 256·(40 + 1279) steps for m and n
//                up to 255.
//                A star alive before the name's end stays alive to it, with
//                all its branches reach: those states are taken once, and
//                later only the ones that consume the byte (by the byte's
//                list), so the bound is reached only by states that stay
//                alive for a while without a star around them.
//
// Why equal texts may share a state, and which places are keyed: a state
// stands for the place a walk is at (a position in a chain of alternatives),
// and the compiler explores it by that place's pattern structure (its
// groups from the scan, its chain's exits). That equals what the rules do
// with the place's text only where a walk can actually stand. A walk stands
// at position 0, one byte past a token outside a set, right after a ']'
// that ends a set, at an alternative's start or after a group's '}'. Every
// such position is one where the group scan, too, is outside a set: the scan
// pairs each '[' with the first ']' from the byte after it on, so no ']'
// lies strictly inside a scan set, and a walk's set, which ends at a ']', ends
// where the scan stands outside. A position strictly inside a set (between
// its '[' and that ']') spells bytes that the rules, reading the text from
// there, would scan differently (`{}]` inside `[{}]` is not a group); its
// place would be explored as something no walk meets. So the compiler keys
// only positions that can start a state (next_state_start), and a text
// reached by a walk finds a keyed state only when that state is a real
// walk's place with the same text: same text, same answers.
// n is the name's length, m the pattern's, s the number of spellings, K the
// budget of states beyond the pattern's own positions (extra_state_budget,
// 1024), which also caps the edges of their groups: only a pattern with both
// a set that a range stretches and a group can have such states, and build
// refuses one that would have more than K, or whose work off its own places
// passes W = 8·m + 65536 (extra_work_budget, below).
//
// What build costs (pattern_compiler.h). Each state is explored once, and
// its group's alternatives once. A set is read for all 256 bytes at once, in
// steps of four words, up to the points where readings of different sets
// meet: the members of a set that starts a state, and the end of a piece
// (an alternative), where a reading goes on after its group. A byte never
// reads past such members without standing on them (the byte before them is
// the set's '['), so a reading stops there, and the bytes still reading go on
// with what reading on from that point gives: a `reading`, made once for
// every byte and each '-' flag, which is where the reading ends and which
// bytes a member takes from there on. Readings are made from a work list,
// never by recursion, and only for points some reading goes on at or for a
// set that keeps its table. A set's outcome is kept as a bitmap when every
// byte it takes ends in one place, as runs of bytes with one outcome when it
// has at most 8 (5 bytes a run), and otherwise as a shared table: a tree of
// four levels of four entries over the byte values, whose entries are the
// ends of the reading, with the bytes taken as the set's own bitmap. A
// table keeps the entries of the table it goes on with wherever all their
// bytes go on with it, so only the paths to the bytes where the two differ
// are its own: at most 1 + 3·b nodes of 16 bytes, b the bytes where its own
// reading's outcome changes, which are at most the members it compares with
// a lower bound, and at most 85 nodes in all.
// So, with T the tables made and M the members their readings compare:
// build takes O(m + E + 256·(sets + T)) time and its memory is linear in
// the same; the block is at most 16 + 12·S + 4·E + 32·F + 40·B + 36·T' +
// 16·N + 4·(X + 1) bytes (F sets kept as a bitmap, B as runs, T' as tables,
// N ≤ T + 3·M table nodes kept, X the places a set's reading ends at; the
// entry's block adds its record and the pattern, m + 1 bytes).
// Without groups S ≤ m + 1, E = 0, the sets' own parts cost at most 16 bytes
// a pattern byte (a set takes 2 bytes or more, 4 when its end depends on the
// byte), X ≤ m + 1, the tables are made at the members of sets (T ≤ m: one,
// or two for a set whose first member is '-'), and each stretch of text
// between two such points is read by at most those two: M ≤ 2·m, N ≤ 7·m.
// That is at most 144·m + 64 bytes of block, whatever the pattern (the
// nodes' share, 112·m, is the worst case of a path of three nodes for each
// member; sharing keeps it far lower in practice); the families that grew
// fastest (bench_matcher --benchmark_filter=Build) take at most 17.2 bytes
// of block a pattern byte, 20 ms and 4 MB for 64 KiB, 0.4 s and 60 MB for
// 1 MiB.
//
// With groups. A place is own when its chain is the one its position has in
// the pattern (what a walk that entered every group around it has); only a
// set that a range stretches, with a group, leads off them. What the own
// places cost needs no budget:
//   - S ≤ m + 1 + K: one state an own position, K beyond.
//   - E ≤ A + K ≤ m + K: an own group lists each alternative once (A, the
//     alternatives, each ended by its own ',' or '}'), the groups off own
//     places at most K edges in all (refused past that).
//   - Readings start at the members of a set that starts a state and where
//     a reading leaves its piece (an exit). A position q is read, among the
//     readings that start at own places, only from the last member point
//     before it and from at most one exit: for two exits e1 < e2 ≤ q that
//     both read on to q, e2 follows a group G that some reading left, and
//     every reading starts, in the end, at a set's members, so G holds a
//     member point; G opens after e1 (an own exit lies directly in its
//     piece, which G, reaching past q, cannot enclose), so e1's reading stops
//     there, before e2. With the '-' flag that makes at most 4 readings a
//     position: M ≤ 4·m members compared, T ≤ 3·m readings (2 for each set
//     and each exit), N ≤ T + 3·M ≤ 15·m table nodes, and at most m + 1 end
//     codes at own places.
//   - Everything else is work off own places, paid one unit each from W:
//     each alternative a group there tries, each step of a reading that
//     starts there, each table node it makes and 8 for keeping it (its
//     memory, and the 256 bytes' work of making it), each end code at a place
//     off them (whichever reading ends there), and each byte compared while
//     texts are keyed (own positions are keyed from the end
//     back, and a comparison that meets two keyed positions stops at their
//     classes, so equal alternatives cost a step a position).
// Summing the block's terms: 16 + 12·(m + 1 + K) + 4·(m + K) + 16·m + 40·K
// (the sets' parts: own ones 16 bytes a pattern byte, the others at most
// 40) + 16·(15·m) + 4·(m + 2) + 16·W (a paid unit adds at most one node, 16
// bytes) = 276·m + 56·K + 16·W + 36, that is
//   block ≤ 404·m + 1,105,956 bytes (compiled_bytes_bound), groups included
// (144·m + 64 without groups, as above). build's time is O(m + W) steps of
// four words plus 256 for each reading and set state (≤ 3·m + W + S; a
// reading that meets readings still to be made is read again once they
// are, a few times at most), its memory linear in the same: every term is
// at most c·m + C. While it explores, build holds, besides the block's own
// parts: 4 bytes a pattern byte for the groups (each position's innermost
// alternative) and 4 for the readings at own places; 8 for each position
// that can start a state (its state and its end code, by the position's
// index among those, or by itself where nearly all can) and a bit a
// position; 24 bytes a state, 20 a reading
// and 12 an end code, each with its slot (the bytes a reading's members
// take are kept once for every reading that has them: a long chain of
// sets has a handful); with text keys, 8 bytes a pattern byte of prefix
// hashes and about 9 a start for keys and classes. What exploring alone
// needs is given back before the states are numbered; the brace links, 4
// bytes a pattern byte, are not given back before it but become the
// enclosing alternatives in place, so that an allocator that maps large
// buffers until one is freed (glibc's) grows the compiler's arrays without
// copies. The measured families take far less
// than the bounds (bench_matcher --benchmark_filter=Build, figures in
// docs/matcher.md): at most 17.3 bytes of block a pattern byte, 24 ms and
// 7.2 MiB at 64 KiB, 0.7 s at 1 MiB on a loaded machine, and at most 57 MiB
// at 1 MiB but for a group nested as deep as the pattern allows, which takes
// up to 114 MiB there (text_keys_deep_braces, readings_under_budget_deep_braces). A
// pattern whose work grows faster than its length (a stretched set opening
// each of many nested levels, whose reading reads through every deeper one)
// is refused once W is spent, in time and memory W allows.
//
// Before any walk, match applies the name filter (name_filter.h): the bytes a
// matching name can start with, read for every byte at once in one pass over
// the first set (O(m)), and a literal tail it must end with.
//
// Memory: match uses no heap for patterns of up to 255 bytes, whatever the
// name (the walks keep no state beyond two bitsets of inline_states bits, on
// the stack), and its stack is bounded for every input: nothing recurses.
// build takes what it needs from malloc and fails cleanly without it.
#pragma once

namespace fns {

// Matches string against pattern: 1 match, 0 no match, -1 malformed pattern
// (an unclosed bracket set or brace group) or a pattern that build refuses
// (its automaton passes the state or work budget), through the walk that
// match uses for the pattern's form. What build would write into the block
// is made for the call, on the heap and with build's budgets, so a call
// costs at most what build and match of the pattern cost: this is for direct
// calls (tests, execbrc), not for the engine's path. Answers 0 when memory
// runs out. Callers that let -1 pass (the entry's name test) treat a refused
// pattern as they treat a malformed one.
int fns_match(const char *string, const char *pattern);

// Matches string against pattern positioned at a '{': 1 when some alternative,
// followed by the rest of the pattern after the group, matches (a malformed
// candidate counts); 0 when none does; -1 for a malformed group, or for a
// pattern from the '{' on that build refuses (as fns_match).
int execbrc(const char *pattern, const char *string);

}  // namespace fns
