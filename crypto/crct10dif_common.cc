/* Table-driven CRC-T10DIF: polynomial 0x8BB7, most significant bit first,
 * no reflection and no inversion. */
#include <tarel/crc-t10dif.h>
#include <tarel/export.h>

namespace {

struct t10dif_table {
	u16 t[256];
};

constexpr t10dif_table make_table()
{
	t10dif_table tab{};

	for (unsigned int i = 0; i < 256; i++) {
		u16 c = (u16)(i << 8);
		for (int bit = 0; bit < 8; bit++)
			c = (u16)((c << 1) ^ ((c & 0x8000) ? 0x8bb7 : 0));
		tab.t[i] = c;
	}
	return tab;
}

constexpr t10dif_table t10dif_crc_table = make_table();

} // namespace

extern "C" u16 crc_t10dif_generic(u16 crc, const unsigned char *buffer, size_t len)
{
	for (size_t i = 0; i < len; i++)
		crc = (u16)((crc << 8) ^ t10dif_crc_table.t[((crc >> 8) ^ buffer[i]) & 0xff]);
	return crc;
}
EXPORT_SYMBOL(crc_t10dif_generic);
