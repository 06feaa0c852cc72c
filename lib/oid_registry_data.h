/* The object identifier registry's tables, written by
 * scripts/gen-oid-registry.py from the list of numbers in
 * include/tarel/oid_registry.h. */

static const unsigned char oid_data[381] = {
	0x2a, 0x86, 0x48, 0xce, 0x38, 0x04, 0x03, /* 1.2.840.10040.4.3 OID_id_dsa_with_sha1 */
	0x2a, 0x86, 0x48, 0xce, 0x38, 0x04, 0x01, /* 1.2.840.10040.4.1 OID_id_dsa */
	0x2a, 0x86, 0x48, 0xce, 0x3d, 0x04, 0x01, /* 1.2.840.10045.4.1 OID_id_ecdsa_with_sha1 */
	0x2a, 0x86, 0x48, 0xce, 0x3d, 0x02, 0x01, /* 1.2.840.10045.2.1 OID_id_ecPublicKey */
	0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x01, 0x01, /* 1.2.840.113549.1.1.1 OID_rsaEncryption */
	0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x01, 0x02, /* 1.2.840.113549.1.1.2 OID_md2WithRSAEncryption */
	0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x01, 0x03, /* 1.2.840.113549.1.1.3 OID_md3WithRSAEncryption */
	0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x01, 0x04, /* 1.2.840.113549.1.1.4 OID_md4WithRSAEncryption */
	0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x01, 0x05, /* 1.2.840.113549.1.1.5 OID_sha1WithRSAEncryption */
	0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x01, 0x0b, /* 1.2.840.113549.1.1.11 OID_sha256WithRSAEncryption */
	0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x01, 0x0c, /* 1.2.840.113549.1.1.12 OID_sha384WithRSAEncryption */
	0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x01, 0x0d, /* 1.2.840.113549.1.1.13 OID_sha512WithRSAEncryption */
	0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x01, 0x0e, /* 1.2.840.113549.1.1.14 OID_sha224WithRSAEncryption */
	0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x07, 0x01, /* 1.2.840.113549.1.7.1 OID_data */
	0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x07, 0x02, /* 1.2.840.113549.1.7.2 OID_signed_data */
	0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x09, 0x01, /* 1.2.840.113549.1.9.1 OID_email_address */
	0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x09, 0x03, /* 1.2.840.113549.1.9.3 OID_contentType */
	0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x09, 0x04, /* 1.2.840.113549.1.9.4 OID_messageDigest */
	0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x09, 0x05, /* 1.2.840.113549.1.9.5 OID_signingTime */
	0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x09, 0x0f, /* 1.2.840.113549.1.9.15 OID_smimeCapabilites */
	0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x09, 0x10, 0x02, 0x0b, /* 1.2.840.113549.1.9.16.2.11 OID_smimeAuthenticatedAttrs */
	0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x02, 0x02, /* 1.2.840.113549.2.2 OID_md2 */
	0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x02, 0x04, /* 1.2.840.113549.2.4 OID_md4 */
	0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x02, 0x05, /* 1.2.840.113549.2.5 OID_md5 */
	0x2b, 0x06, 0x01, 0x04, 0x01, 0x82, 0x37, 0x02, 0x01, 0x04, /* 1.3.6.1.4.1.311.2.1.4 OID_msIndirectData */
	0x2b, 0x06, 0x01, 0x04, 0x01, 0x82, 0x37, 0x02, 0x01, 0x0b, /* 1.3.6.1.4.1.311.2.1.11 OID_msStatementType */
	0x2b, 0x06, 0x01, 0x04, 0x01, 0x82, 0x37, 0x02, 0x01, 0x0c, /* 1.3.6.1.4.1.311.2.1.12 OID_msSpOpusInfo */
	0x2b, 0x06, 0x01, 0x04, 0x01, 0x82, 0x37, 0x02, 0x01, 0x0f, /* 1.3.6.1.4.1.311.2.1.15 OID_msPeImageDataObjId */
	0x2b, 0x06, 0x01, 0x04, 0x01, 0x82, 0x37, 0x02, 0x01, 0x15, /* 1.3.6.1.4.1.311.2.1.21 OID_msIndividualSPKeyPurpose */
	0x2b, 0x06, 0x01, 0x04, 0x01, 0x82, 0x37, 0x10, 0x04, /* 1.3.6.1.4.1.311.16.4 OID_msOutlookExpress */
	0x2b, 0x06, 0x01, 0x05, 0x05, 0x07, 0x01, 0x01, /* 1.3.6.1.5.5.7.1.1 OID_certAuthInfoAccess */
	0x2b, 0x0e, 0x03, 0x02, 0x1a, /* 1.3.14.3.2.26 OID_sha1 */
	0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x01, /* 2.16.840.1.101.3.4.2.1 OID_sha256 */
	0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x02, /* 2.16.840.1.101.3.4.2.2 OID_sha384 */
	0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x03, /* 2.16.840.1.101.3.4.2.3 OID_sha512 */
	0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x04, /* 2.16.840.1.101.3.4.2.4 OID_sha224 */
	0x55, 0x04, 0x03, /* 2.5.4.3 OID_commonName */
	0x55, 0x04, 0x04, /* 2.5.4.4 OID_surname */
	0x55, 0x04, 0x06, /* 2.5.4.6 OID_countryName */
	0x55, 0x04, 0x07, /* 2.5.4.7 OID_locality */
	0x55, 0x04, 0x08, /* 2.5.4.8 OID_stateOrProvinceName */
	0x55, 0x04, 0x0a, /* 2.5.4.10 OID_organizationName */
	0x55, 0x04, 0x0b, /* 2.5.4.11 OID_organizationUnitName */
	0x55, 0x04, 0x0c, /* 2.5.4.12 OID_title */
	0x55, 0x04, 0x0d, /* 2.5.4.13 OID_description */
	0x55, 0x04, 0x29, /* 2.5.4.41 OID_name */
	0x55, 0x04, 0x2a, /* 2.5.4.42 OID_givenName */
	0x55, 0x04, 0x2b, /* 2.5.4.43 OID_initials */
	0x55, 0x04, 0x2c, /* 2.5.4.44 OID_generationalQualifier */
	0x55, 0x1d, 0x0e, /* 2.5.29.14 OID_subjectKeyIdentifier */
	0x55, 0x1d, 0x0f, /* 2.5.29.15 OID_keyUsage */
	0x55, 0x1d, 0x11, /* 2.5.29.17 OID_subjectAltName */
	0x55, 0x1d, 0x12, /* 2.5.29.18 OID_issuerAltName */
	0x55, 0x1d, 0x13, /* 2.5.29.19 OID_basicConstraints */
	0x55, 0x1d, 0x1f, /* 2.5.29.31 OID_crlDistributionPoints */
	0x55, 0x1d, 0x20, /* 2.5.29.32 OID_certPolicies */
	0x55, 0x1d, 0x23, /* 2.5.29.35 OID_authorityKeyIdentifier */
	0x55, 0x1d, 0x25, /* 2.5.29.37 OID_extKeyUsage */
};

static const unsigned short oid_index[OID__NR + 1] = {
	0, /* OID_id_dsa_with_sha1 */
	7, /* OID_id_dsa */
	14, /* OID_id_ecdsa_with_sha1 */
	21, /* OID_id_ecPublicKey */
	28, /* OID_rsaEncryption */
	37, /* OID_md2WithRSAEncryption */
	46, /* OID_md3WithRSAEncryption */
	55, /* OID_md4WithRSAEncryption */
	64, /* OID_sha1WithRSAEncryption */
	73, /* OID_sha256WithRSAEncryption */
	82, /* OID_sha384WithRSAEncryption */
	91, /* OID_sha512WithRSAEncryption */
	100, /* OID_sha224WithRSAEncryption */
	109, /* OID_data */
	118, /* OID_signed_data */
	127, /* OID_email_address */
	136, /* OID_contentType */
	145, /* OID_messageDigest */
	154, /* OID_signingTime */
	163, /* OID_smimeCapabilites */
	172, /* OID_smimeAuthenticatedAttrs */
	183, /* OID_md2 */
	191, /* OID_md4 */
	199, /* OID_md5 */
	207, /* OID_msIndirectData */
	217, /* OID_msStatementType */
	227, /* OID_msSpOpusInfo */
	237, /* OID_msPeImageDataObjId */
	247, /* OID_msIndividualSPKeyPurpose */
	257, /* OID_msOutlookExpress */
	266, /* OID_certAuthInfoAccess */
	274, /* OID_sha1 */
	279, /* OID_sha256 */
	288, /* OID_sha384 */
	297, /* OID_sha512 */
	306, /* OID_sha224 */
	315, /* OID_commonName */
	318, /* OID_surname */
	321, /* OID_countryName */
	324, /* OID_locality */
	327, /* OID_stateOrProvinceName */
	330, /* OID_organizationName */
	333, /* OID_organizationUnitName */
	336, /* OID_title */
	339, /* OID_description */
	342, /* OID_name */
	345, /* OID_givenName */
	348, /* OID_initials */
	351, /* OID_generationalQualifier */
	354, /* OID_subjectKeyIdentifier */
	357, /* OID_keyUsage */
	360, /* OID_subjectAltName */
	363, /* OID_issuerAltName */
	366, /* OID_basicConstraints */
	369, /* OID_crlDistributionPoints */
	372, /* OID_certPolicies */
	375, /* OID_authorityKeyIdentifier */
	378, /* OID_extKeyUsage */
	381, /* the end */
};

static const struct oid_search_entry oid_search_table[OID__NR] = {
	{ 10, OID_title },
	{ 23, OID_issuerAltName },
	{ 23, OID_initials },
	{ 29, OID_md2WithRSAEncryption },
	{ 30, OID_md2 },
	{ 35, OID_contentType },
	{ 35, OID_sha256WithRSAEncryption },
	{ 36, OID_authorityKeyIdentifier },
	{ 37, OID_description },
	{ 43, OID_id_dsa },
	{ 51, OID_msIndividualSPKeyPurpose },
	{ 54, OID_basicConstraints },
	{ 54, OID_generationalQualifier },
	{ 60, OID_md3WithRSAEncryption },
	{ 64, OID_signed_data },
	{ 77, OID_countryName },
	{ 77, OID_id_ecdsa_with_sha1 },
	{ 83, OID_sha256 },
	{ 85, OID_smimeCapabilites },
	{ 87, OID_sha1 },
	{ 97, OID_email_address },
	{ 106, OID_extKeyUsage },
	{ 106, OID_msPeImageDataObjId },
	{ 110, OID_locality },
	{ 126, OID_rsaEncryption },
	{ 132, OID_smimeAuthenticatedAttrs },
	{ 142, OID_id_ecPublicKey },
	{ 142, OID_sha224WithRSAEncryption },
	{ 143, OID_stateOrProvinceName },
	{ 146, OID_subjectKeyIdentifier },
	{ 157, OID_sha512 },
	{ 160, OID_data },
	{ 161, OID_crlDistributionPoints },
	{ 173, OID_msOutlookExpress },
	{ 178, OID_sha384 },
	{ 179, OID_keyUsage },
	{ 195, OID_md4WithRSAEncryption },
	{ 198, OID_certPolicies },
	{ 200, OID_msSpOpusInfo },
	{ 201, OID_organizationName },
	{ 204, OID_messageDigest },
	{ 204, OID_sha384WithRSAEncryption },
	{ 212, OID_name },
	{ 213, OID_commonName },
	{ 220, OID_md4 },
	{ 226, OID_sha1WithRSAEncryption },
	{ 227, OID_md5 },
	{ 228, OID_certAuthInfoAccess },
	{ 231, OID_msStatementType },
	{ 233, OID_id_dsa_with_sha1 },
	{ 234, OID_organizationUnitName },
	{ 237, OID_signingTime },
	{ 237, OID_sha512WithRSAEncryption },
	{ 244, OID_surname },
	{ 245, OID_subjectAltName },
	{ 245, OID_givenName },
	{ 252, OID_sha224 },
	{ 255, OID_msIndirectData },
};
