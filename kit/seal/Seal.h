// The seal: everything that enciphers or deciphers kit content, in one include.
//
// Usage. At start-up the application loads its content keys with loadContentKeys (settingPath)
// (the HALVEK_CONTENT_KEY_FILE environment variable overrides the setting) or adds keys one by one
// with addContentKey; no key is ever compiled in or logged. A reader of a kit text, container
// index or entry passes the bytes it read through unseal (bytes, nullptr): plain bytes come back
// unchanged, sealed bytes (the 20-byte envelope of SealEnvelope.h) come back deciphered, and
// nullopt means no key on the ring fits, which callers report as "sealed with a key this build
// does not have". A sample pack seals its 128-byte header with sealPackHeader / unsealPackHeader
// (PackHeaderSeal.h) and any other byte range with applySealStream (bytes, key, keyId, fileOffset)
// under the pack's key id (packHeaderKeyId) and the key found by findPackHeaderKey; the cipher is
// positional, so a range read at any offset is deciphered in place on its own. Tools and tests
// seal with seal (plain, key), which picks a random key id per envelope, and make keys with
// randomContentKey.
#pragma once

#include "kit/seal/ContentKey.h"
#include "kit/seal/ContentKeyFile.h"
#include "kit/seal/ContentKeyRing.h"
#include "kit/seal/PackHeaderSeal.h"
#include "kit/seal/SealCipher.h"
#include "kit/seal/SealEnvelope.h"
