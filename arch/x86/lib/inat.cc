/* Look-ups in the opcode attribute tables, which the build generates from
 * the opcode map (scripts/gen-inat-tables.py).  Every look-up is a direct
 * index; a missing table means attribute 0. */
#include <asm/inat.h>

#include <generated/inat-tables.h>

extern "C" {

insn_attr_t inat_get_opcode_attribute(insn_byte_t opcode)
{
	return inat_primary_table[opcode];
}

int inat_get_last_prefix_id(insn_byte_t last_pfx)
{
	return inat_last_prefix_id(inat_get_opcode_attribute(last_pfx));
}

insn_attr_t inat_get_escape_attribute(insn_byte_t opcode, int lpfx_id, insn_attr_t esc_attr)
{
	int n = inat_escape_id(esc_attr);
	const insn_attr_t *table = inat_escape_tables[n][0];

	if (!table)
		return 0;
	if (inat_has_variant(table[opcode]) && lpfx_id) {
		table = inat_escape_tables[n][lpfx_id];
		if (!table)
			return 0;
	}
	return table[opcode];
}

insn_attr_t inat_get_group_attribute(insn_byte_t modrm, int lpfx_id, insn_attr_t grp_attr)
{
	int n = inat_group_id(grp_attr);
	const insn_attr_t *table = inat_group_tables[n][0];
	unsigned int reg = (modrm >> 3) & 7;

	if (!table)
		return inat_group_common_attribute(grp_attr);
	if (inat_has_variant(table[reg]) && lpfx_id) {
		table = inat_group_tables[n][lpfx_id];
		if (!table)
			return inat_group_common_attribute(grp_attr);
	}
	return table[reg] | inat_group_common_attribute(grp_attr);
}

insn_attr_t inat_get_avx_attribute(insn_byte_t opcode, insn_byte_t vex_m, insn_byte_t vex_p)
{
	if (vex_m >= INAT_AVX_MAPS || vex_p > INAT_LSTPFX_MAX)
		return 0;
	/* The map's main table first. */
	const insn_attr_t *table = inat_avx_tables[vex_m][0];
	if (!table)
		return 0;
	if (!inat_is_group(table[opcode]) && vex_p) {
		table = inat_avx_tables[vex_m][vex_p];
		if (!table)
			return 0;
	}
	return table[opcode];
}

} /* extern "C" */
