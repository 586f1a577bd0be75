"""What reading a peer's bytes can raise beyond ValueError: extension values by their type code,
in payloads and in cookies, and a compressed body whose frame states more memory than the
process may have."""

import subprocess
import sys
import textwrap
import unittest

from duvevodavid._zqobjects import STPContainer, TempDataObject, ZQResponse
from support import SANITIZED

# A response whose payload and cookie values are six-byte texts, for a fixext 4 of the same length.
PAYLOAD_TEXT, COOKIE_TEXT = b"\xa5abcde", b"\xa5vwxyz"
WIRE = ZQResponse("ok", "abcde", {"a": "vwxyz"}).serialize()
EXT_AS_BYTES = set(range(17, 28)) | {29}
EXT_DATA = b"\x01\x02\x03\x04"


def fixext4(type_code):
    return b"\xd6" + (type_code & 0xFF).to_bytes(1, "big") + EXT_DATA


def outcome(read):
    try:
        value = read()
    except (ValueError, NotImplementedError) as error:
        return "%s: %s" % (type(error).__name__, error)
    return value


class ExtensionTypesTest(unittest.TestCase):
    def expected(self, type_code):
        if type_code in EXT_AS_BYTES:
            return EXT_DATA
        if type_code == -1:
            return "NotImplementedError: datetime/Timestamp payload not yet supported by zqpyobjects"
        if type_code < 0:
            return "ValueError: invalid wire data: bad msgpack payload"
        return "NotImplementedError: msgpack ExtType payload not yet supported by zqpyobjects"

    def test_every_type_code_in_payloads_and_cookies(self):
        self.assertEqual((WIRE.count(PAYLOAD_TEXT), WIRE.count(COOKIE_TEXT)), (1, 1))
        for type_code in range(-128, 128):
            expected = self.expected(type_code)
            in_payload = WIRE.replace(PAYLOAD_TEXT, fixext4(type_code))
            self.assertEqual(outcome(lambda: ZQResponse.deserialize(in_payload).payload), expected, type_code)
            in_cookies = WIRE.replace(COOKIE_TEXT, fixext4(type_code))
            self.assertEqual(outcome(lambda: ZQResponse.deserialize(in_cookies).cookies["a"]), expected, type_code)
            # A payload read from a container's own bytes reads the same way.
            body = STPContainer(None).serialize()[:-1] + fixext4(type_code)
            self.assertEqual(outcome(lambda: TempDataObject(body).container.payload), expected, type_code)


@unittest.skipIf(SANITIZED, "the sanitizers reserve more address space than the limit allows")
class StatedSizeTest(unittest.TestCase):
    """A zstd frame states the size of its content, and the reader sets that much memory aside
    before it decompresses: a few bytes can ask for 1 GiB."""

    # A frame whose header states 1 GiB of content (single segment, 4-byte size), holding one
    # last block: one byte, repeated once.
    FRAME = (b"\x28\xb5\x2f\xfd\xa0" + (1 << 30).to_bytes(4, "little")
             + (1 | 1 << 1 | 1 << 3).to_bytes(3, "little") + b"\x00")
    READ_UNDER_LIMIT = textwrap.dedent("""
        import resource
        import sys
        from duvevodavid._zqobjects import TempDataObject, ZQResponse

        body = sys.stdin.buffer.read()
        wire = ZQResponse("ok", TempDataObject(body)).serialize()
        resource.setrlimit(resource.RLIMIT_AS, (512 << 20, 512 << 20))
        for read in (lambda: ZQResponse.deserialize(wire).payload, lambda: TempDataObject(body).container):
            try:
                read()
                print("read")
            except MemoryError:
                print("MemoryError")
    """)

    def body(self):
        packed = STPContainer(None, compression_info=(1, 0, 0, 0)).serialize()
        return packed[:packed.index(self.FRAME[:4])] + self.FRAME

    def test_without_a_limit_the_frame_ends_short(self):
        body = self.body()
        self.assertEqual((len(body), len(ZQResponse("ok", TempDataObject(body)).serialize())), (17, 20))
        with self.assertRaisesRegex(ValueError, "^invalid wire data: zstd decompression failed$"):
            TempDataObject(body).container

    def test_under_a_512_mib_limit_it_raises_memory_error(self):
        done = subprocess.run([sys.executable, "-c", self.READ_UNDER_LIMIT], input=self.body(), capture_output=True,
                              timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout.split(), [b"MemoryError", b"MemoryError"])


if __name__ == "__main__":
    unittest.main()
