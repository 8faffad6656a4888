// Hand-made DEFLATE streams for each result of the decoder and the edge
// cases of its format handling, each run with the input arriving in blocks
// of several sizes so that the fast and the step-by-step paths both see it.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "deflate_writer.h"
#include "inflate_harness.h"

namespace {

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Literal/length lengths of size n with the given symbols set.
std::vector<unsigned> Lengths(size_t n, std::initializer_list<std::pair<unsigned, unsigned>> set) {
    // Symbols left out keep length 0, which in DEFLATE means they have no code. Each listed symbol
    // must be below n, as the index is not checked.
    std::vector<unsigned> lengths(n, 0);
    for (auto [symbol, length] : set) lengths[symbol] = length;
    return lengths;
}

// 'a' in 1 bit, end of block and length 3 in 2 bits each.
std::vector<unsigned> SmallLengthCode() { return Lengths(258, {{'a', 1}, {256, 2}, {257, 2}}); }

// One row of the table below. The stream is a function, so its bytes are built only when the test
// runs. A null output marks a case whose expected text the test body builds itself, choosing it by
// the case's name.
struct StreamCase {
    const char* name;
    std::function<Bytes()> stream;
    int result;
    const char* output;  // checked when the result is 0
};

// Writes the block header and then whatever the callback adds. The end-of-block symbol 256 is left
// to the callback, which lets a case leave it out on purpose.
Bytes Fixed(const std::function<void(BitWriter&)>& symbols, bool last = true) {
    BitWriter w;
    w.Header(last, 1);
    symbols(w);
    return w.bytes();
}

// Running out of input also gives result 1, as EmptyMember shows. The zero bits that many damaged
// cases append keep the decoder supplied past the bad code or header, so the end of the stream is
// not what stops it.
const StreamCase kCases[] = {
    {"EmptyFinalStoredBlockGivesNoOutput", [] { return BitWriter().Stored(true, {}).bytes(); }, 0, ""},
    {"StoredBlocksAreCopied",
     [] { return BitWriter().Stored(false, Text("ab")).Stored(true, Text("cde")).bytes(); }, 0, "abcde"},
    {"StoredBlockWithBadLengthCheck",
     [] { return BitWriter().StoredWithCheck(true, Text("abc"), 0x1234).bytes(); }, 1, ""},
    {"BlockTypeThree", [] { return BitWriter().Header(true, 3).Bits(0, 16).bytes(); }, 2, ""},
    {"FixedBlockLiteralsAndEndOfBlock",
     [] { return Fixed([](BitWriter& w) { w.FixedSymbol('h').FixedSymbol(0xE9).FixedSymbol(256); }); }, 0, "h\xE9"},
    {"TwoFixedBlocks",
     [] {
         // Only the second block is marked final, so a decoder that stopped at the first
         // end-of-block symbol would give just "x".
         BitWriter w;
         w.Header(false, 1).FixedSymbol('x').FixedSymbol(256);
         w.Header(true, 1).FixedSymbol('y').FixedSymbol(256);
         return w.bytes();
     },
     0, "xy"},
    {"FixedBlockSymbol286", [] { return Fixed([](BitWriter& w) { w.FixedSymbol('a').FixedSymbol(286).Bits(0, 16); }); }, 1, ""},
    {"FixedBlockSymbol287", [] { return Fixed([](BitWriter& w) { w.FixedSymbol('a').FixedSymbol(287).Bits(0, 16); }); }, 1, ""},
    {"FixedBlockDistanceCode30",
     [] { return Fixed([](BitWriter& w) { w.FixedSymbol('a').FixedSymbol(257).FixedDistanceCode(30).Bits(0, 16); }); }, 1, ""},
    {"FixedBlockDistanceCode31",
     [] { return Fixed([](BitWriter& w) { w.FixedSymbol('a').FixedSymbol(257).FixedDistanceCode(31).Bits(0, 16); }); }, 1, ""},
    {"MatchOfDistanceOneAndLength258RepeatsTheLastByte",
     [] { return Fixed([](BitWriter& w) { w.FixedSymbol('x').FixedMatch(258, 1).FixedSymbol(256); }); }, 0, nullptr},
    {"OverlappingMatchRepeatsAPattern",
     [] { return Fixed([](BitWriter& w) { w.FixedSymbol('a').FixedSymbol('b').FixedSymbol('c').FixedMatch(10, 3).FixedSymbol(256); }); },
     0, "abcabcabcabca"},
    {"DistanceBeforeTheFirstByteCopiesTheZeroedWindow",
     [] { return Fixed([](BitWriter& w) { w.FixedSymbol('a').FixedMatch(4, 100).FixedSymbol('b').FixedSymbol(256); }); }, 0, nullptr},
    {"LengthCodesAbove286",
     [] {
         BitWriter w;
         WriteDynamicHeader(w, true, 287, 1, DefaultCodeLengthLengths(), {});
         return w.Bits(0, 32).bytes();
     },
     1, ""},
    {"LengthCodes288",
     [] {
         // 288 is the largest count the header can express: its five-bit field holds 0 to 31 and
         // is added to 257.
         BitWriter w;
         WriteDynamicHeader(w, true, 288, 1, DefaultCodeLengthLengths(), {});
         return w.Bits(0, 32).bytes();
     },
     1, ""},
    {"DistanceCodesAbove30",
     [] {
         BitWriter w;
         WriteDynamicHeader(w, true, 257, 31, DefaultCodeLengthLengths(), {});
         return w.Bits(0, 32).bytes();
     },
     1, ""},
    {"DynamicBlockDecodes",
     [] {
         BitWriter w;
         // Two literals, a match of length 3 and one more literal make the six bytes expected.
         WriteDynamicBlock(w, true, SmallLengthCode(), {1, 1}, {{'a'}, {'a'}, {257, 0, 1}, {'a'}, {256}});
         return w.bytes();
     },
     0, "aaaaaa"},
    {"OverSubscribedCodeLengthCode",
     [] {
         BitWriter w;
         std::array<unsigned, 19> cl{};
         // Three codes of 1 bit claim 3 x 1/2 = 1.5 of the code space. More than 1 is
         // over-subscribed and gives result 2, while less than 1 is incomplete and gives result 1,
         // as in the next case.
         cl[0] = cl[1] = cl[2] = 1;
         WriteDynamicHeader(w, true, 257, 1, cl, {});
         return w.Bits(0, 32).bytes();
     },
     2, ""},
    {"IncompleteCodeLengthCode",
     [] {
         BitWriter w;
         std::array<unsigned, 19> cl{};
         cl[0] = cl[1] = 2;
         WriteDynamicHeader(w, true, 257, 1, cl, {});
         return w.Bits(0, 32).bytes();
     },
     1, ""},
    {"CodeLengthCodeWithoutCodes",
     [] {
         BitWriter w;
         WriteDynamicHeader(w, true, 257, 1, {}, {});
         return w.Bits(0, 32).bytes();
     },
     1, ""},
    {"UnassignedCodeOfASingleLengthOneCodeLengthCode",
     [] {
         BitWriter w;
         std::array<unsigned, 19> cl{};
         cl[1] = 1;
         WriteDynamicHeader(w, true, 257, 1, cl, {});
         // The single 1-bit code is 0, so the code 1 is assigned to nothing. The padding is
         // therefore all ones here; zeros would select the valid symbol.
         return w.Bits(0xFFFFFFFF, 32).bytes();
     },
     1, ""},
    {"OverSubscribedLengthCode",
     [] {
         BitWriter w;
         WriteDynamicBlock(w, true, Lengths(257, {{'a', 1}, {'b', 1}, {256, 1}}), {1}, {{'a'}, {256}});
         return w.bytes();
     },
     2, ""},
    {"IncompleteLengthCode",
     [] {
         BitWriter w;
         WriteDynamicBlock(w, true, Lengths(257, {{'a', 2}, {256, 2}}), {1}, {{'a'}, {256}});
         return w.bytes();
     },
     1, ""},
    {"OverSubscribedDistanceCode",
     [] {
         BitWriter w;
         WriteDynamicBlock(w, true, SmallLengthCode(), {1, 1, 1}, {{'a'}, {256}});
         return w.bytes();
     },
     2, ""},
    {"IncompleteDistanceCode",
     [] {
         BitWriter w;
         WriteDynamicBlock(w, true, SmallLengthCode(), {2, 2}, {{'a'}, {256}});
         return w.bytes();
     },
     1, ""},
    {"SingleDistanceCodeOfLengthTwoIsIncomplete",
     [] {
         BitWriter w;
         // One code of 2 bits fills a quarter of the code space and is refused. The next case
         // shows the one incomplete distance code that is accepted: a single code of 1 bit.
         WriteDynamicBlock(w, true, SmallLengthCode(), {2}, {{'a'}, {256}});
         return w.bytes();
     },
     1, ""},
    {"SingleDistanceCodeOfLengthOneIsAccepted",
     [] {
         BitWriter w;
         WriteDynamicBlock(w, true, SmallLengthCode(), {1}, {{'a'}, {257, 0, 0}, {256}});
         return w.bytes();
     },
     0, "aaaa"},
    {"UnassignedCodeOfASingleLengthOneDistanceCode",
     [] {
         BitWriter w;
         WriteDynamicBlock(w, true, SmallLengthCode(), {1}, {{'a'}, {257}});
         // The length symbol is written without a distance, and the 1 bit added by hand takes its
         // place. Only the distance code 0 is assigned.
         return w.Bits(1, 1).Bits(0, 16).bytes();
     },
     1, ""},
    {"AllZeroDistanceLengthsWithLiteralsOnly",
     [] {
         BitWriter w;
         // A block without any distance code is valid as long as no length symbol is used; the
         // next case uses one and fails.
         WriteDynamicBlock(w, true, SmallLengthCode(), {0}, {{'a'}, {'a'}, {256}});
         return w.bytes();
     },
     0, "aa"},
    {"AllZeroDistanceLengthsWithALengthCode",
     [] {
         BitWriter w;
         WriteDynamicBlock(w, true, SmallLengthCode(), {0}, {{'a'}, {257}});
         return w.Bits(0, 16).bytes();
     },
     1, ""},
    {"FirstRepeatCodeRepeatsLengthZero",
     [] {
         BitWriter w;
         std::vector<unsigned> lengths = SmallLengthCode();
         // Literal/length and distance lengths are sent as one run, so the single distance length
         // follows the 258 others.
         lengths.push_back(1);
         std::vector<CodeLengthSymbol> sequence = {{16, 0}};  // symbols 0 to 2 get length 0
         // Starts at 3 because the repeat code has already covered symbols 0 to 2.
         for (size_t i = 3; i < lengths.size(); ++i) sequence.push_back({lengths[i]});
         WriteDynamicHeader(w, true, 258, 1, DefaultCodeLengthLengths(), sequence);
         // Shorter codes come first: 'a' is 0 in 1 bit, so the 2-bit codes start at binary 10,
         // giving 2 to symbol 256 and 3 to symbol 257.
         w.Code(0, 1).Code(0, 1).Code(2, 2);  // a, a, end of block
         return w.bytes();
     },
     0, "aa"},
    {"RepeatCodeAtABlockStartDoesNotCarryTheLastBlocksLength",
     [] {
         BitWriter w;
         // This block's last length is the distance length 1. Were it carried over, symbols 0 to 2
         // of the next block would get 1-bit codes beside 'a', and that code would be
         // over-subscribed.
         WriteDynamicBlock(w, false, SmallLengthCode(), {1}, {{'a'}, {256}});
         std::vector<unsigned> lengths = SmallLengthCode();
         lengths.push_back(1);
         std::vector<CodeLengthSymbol> sequence = {{16, 0}};
         for (size_t i = 3; i < lengths.size(); ++i) sequence.push_back({lengths[i]});
         WriteDynamicHeader(w, true, 258, 1, DefaultCodeLengthLengths(), sequence);
         w.Code(0, 1).Code(2, 2);  // a, end of block
         return w.bytes();
     },
     0, "aa"},
    {"RepeatRunningPastTheLengths",
     [] {
         BitWriter w;
         std::vector<CodeLengthSymbol> sequence = Plainly(SmallLengthCode());  // 258 lengths of 259
         sequence.push_back({17, 0});                                          // 3 more zeros: one too many
         WriteDynamicHeader(w, true, 258, 1, DefaultCodeLengthLengths(), sequence);
         return w.Bits(0, 32).bytes();
     },
     1, ""},
    {"RepeatOfZerosFillingTheLastLengths",
     [] {
         BitWriter w;
         std::vector<unsigned> lengths = SmallLengthCode();
         std::vector<CodeLengthSymbol> sequence = Plainly(lengths);
         sequence.push_back({1});
         sequence.push_back({18, 0});  // 11 zero distance lengths, the last ones
         // 258 + 12 = 270 lengths are declared, and 258 + 1 + 11 fill them exactly, so a repeat
         // may end on the last length but not pass it.
         WriteDynamicHeader(w, true, 258, 12, DefaultCodeLengthLengths(), sequence);
         w.Code(0, 1).Code(3, 2).Code(0, 1).Code(2, 2);  // a, length 3 at distance 1, end of block
         return w.bytes();
     },
     0, "aaaa"},
    {"FinalBlockMissing", [] { return BitWriter().Stored(false, Text("abc")).bytes(); }, 1, ""},
    {"FixedBlockCutBeforeItsEnd",
     [] {
         // The 3 header bits and eight 8-bit literals make 67 bits, leaving 5 spare in the ninth
         // byte. That is too few for the 7-bit end-of-block code, so padding cannot pass for it.
         Bytes b = Fixed([](BitWriter& w) { for (char c : std::string("abcdefgh")) w.FixedSymbol(static_cast<unsigned char>(c)); });
         return b;
     },
     1, ""},
    {"StoredBlockCutShort",
     [] {
         Bytes b = BitWriter().Stored(true, Text("abcdef")).bytes();
         // The block still declares six bytes, but only four remain.
         b.resize(b.size() - 2);
         return b;
     },
     1, ""},
    {"EmptyMember", [] { return Bytes{}; }, 1, ""},
};

class InflateStreamTest : public ::testing::TestWithParam<std::tuple<StreamCase, size_t>> {};

TEST_P(InflateStreamTest, GivesItsResultAndOutput) {
    const auto& [c, blockSize] = GetParam();
    // A fresh harness gives each case a zero-filled window, which the case with a distance before
    // the first byte depends on.
    InflateHarness harness;
    InflateOptions options;
    options.blockSize = blockSize;
    InflateRun run = harness.Inflate(c.stream(), options);
    ASSERT_EQ(run.result, c.result);
    if (c.result != 0) {
        // This holds because these outputs are far smaller than one 28672-byte block: nothing is
        // written before the end, and the final partial block goes out only on success.
        EXPECT_TRUE(run.output.empty()) << "nothing of a damaged member is handed on";
        return;
    }
    std::string expected;
    if (c.output != nullptr) {
        expected = c.output;
    } else if (std::string(c.name) == "MatchOfDistanceOneAndLength258RepeatsTheLastByte") {
        // One literal and 258 copies. Renaming this case in the table would send it to the branch
        // below, with the wrong text.
        expected = std::string(259, 'x');
    } else {
        // At position 1, a distance of 100 wraps to 32669 in the 32768-byte window, where four
        // zeros are copied. A C string in the table would end at the first of them.
        expected = std::string("a") + std::string(4, '\0') + "b";
    }
    EXPECT_EQ(std::string(run.output.begin(), run.output.end()), expected);
}

// Every case runs three times. With 28672 the whole stream arrives in one read, while 1 and 3
// split codes and header fields across reads.
INSTANTIATE_TEST_SUITE_P(Cases, InflateStreamTest,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Values(size_t{28672}, size_t{1}, size_t{3})),
                         [](const auto& info) {
                             // GoogleTest needs unique names made of letters, digits and
                             // underscores, so case names must keep to these. An example is
                             // TwoFixedBlocks_Block3.
                             return std::string(std::get<0>(info.param).name) + "_Block" +
                                    std::to_string(std::get<1>(info.param));
                         });

}  // namespace
