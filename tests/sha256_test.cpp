// The game's own SHA-256 against the test vectors of FIPS 180, fed whole and in pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/sha256.h"

using platform::Sha256;

TEST(Sha256, GivesTheStandardsDigestsFedWholeOrInPieces)
{
    struct Vector {
        std::string message;
        const char* digest;
    };
    const Vector vectors[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",  // 448 bits: the length takes a block of its own
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrs"
         "mnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        // 55, 56, 63 and 64 bytes: the padding's edges.
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {std::string(63, 'a'), "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
    };
    for (const Vector& v : vectors) {
        const std::string what = v.message.size() > 60 ? std::to_string(v.message.size()) + " bytes" : "\"" + v.message + "\"";
        Sha256 whole;
        whole.update(v.message.data(), v.message.size());
        EXPECT_EQ(whole.hex(), v.digest) << what;
        // In pieces of every size up to 130 in turn: the buffer between calls.
        Sha256 pieces;
        std::size_t at = 0;
        for (std::size_t n = 1; at < v.message.size(); n = n % 130 + 1) {
            const std::size_t take = std::min(n, v.message.size() - at);
            pieces.update(v.message.data() + at, take);
            at += take;
        }
        EXPECT_EQ(pieces.hex(), v.digest) << what << " in pieces";
    }
}
