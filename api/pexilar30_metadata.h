/* Pexilar 3.0 public interface: Photoshop resources and IPTC. Include pexilar30.h. */
#ifndef PEXILAR30_METADATA_H
#define PEXILAR30_METADATA_H

#ifndef PX3_API
#error "include pexilar30.h"
#endif

/* ---- Photoshop image resources ("8BIM" records) ----
 * A resource manager holds a list of records, filled from a JPEG (its first
 * APP13 "Photoshop 3.0" marker), TIFF (tag 34377 of a page) or PSD source, or
 * from a block of records; records keep their order, and ids may repeat.
 * Blocks handed out (ids, data, names, exported blocks) are GlobalAlloc copies
 * the caller frees with GlobalFree. Errors: 5 null or unknown arguments, 38
 * invalid source, 67 a block without one well-formed record, 72 no record with
 * that id, 1 no memory. A manager is used by one thread at a time. */

PX3_API void *PX_STDCALL _PX3InitializePSDResourceManager(UINT32 reserved);
PX3_API BOOL PX_STDCALL _PX3DestroyPSDResourceManager(void *manager);
/* flags bit 0: only check the block (the manager stays empty). A JPEG without
 * a Photoshop block gives FALSE with error 0; neither JPEG, TIFF nor PSD: 5. */
PX3_API BOOL PX_STDCALL _PX3FillPSDResourceManagerFromSource(void *manager, HPX3IO source, UINT32 tiffPage,
                                                             UINT32 flags);
PX3_API BOOL PX_STDCALL _PX3FillPSDResourceManagerFromByteArray(void *manager, const BYTE *block, UINT32 length,
                                                                UINT32 flags);
/* One 16-bit id per record in list order; an empty manager gives *ids null
 * and *count 0. */
PX3_API BOOL PX_STDCALL _PX3GetPSDResourceList(void *manager, WORD **ids, int *count, UINT32 reserved);
/* The first record with the id: its data (an odd-sized resource with its pad
 * byte; null when empty) and its name (zero-terminated, null when empty). */
PX3_API BOOL PX_STDCALL _PX3GetPSDResource(void *manager, UINT32 id, HGLOBAL *data, int *length, HGLOBAL *name,
                                           int *nameLength, UINT32 reserved);
PX3_API BOOL PX_STDCALL _PX3RemovePSDResource(void *manager, UINT32 id, UINT32 reserved);
/* Appends a record (a null name is empty; the record stores at most 255 of
 * its characters, _PX3GetPSDResource returns it whole). */
PX3_API BOOL PX_STDCALL _PX3AddPSDResource(void *manager, UINT32 id, const BYTE *data, UINT32 length,
                                           const char *name, UINT32 reserved);
/* The destination becomes a copy of the source's list. */
PX3_API BOOL PX_STDCALL _PX3CopyPSDResourceManager(void *source, void *destination, UINT32 reserved);
/* The records' bytes in order; flags bit 0 puts the block's whole size
 * (big-endian, these 4 bytes included) first, bit 1 "Photoshop 3.0" and a
 * zero byte. Nothing to export: FALSE, error 1. */
PX3_API BOOL PX_STDCALL _PX3ExportPSDResourceBlock(void *manager, HGLOBAL *block, int *length, UINT32 flags);
/* query 0: the block holds a record; 1: it holds an IPTC record (0x0404),
 * else FALSE with error 5. */
PX3_API BOOL PX_STDCALL _PX3ExaminePhotoshopResources(const BYTE *block, UINT32 length, UINT32 query);

/* ---- IPTC (IIM datasets, Photoshop resource 0x0404) ----
 * A read handle holds the datasets of a source (JPEG, TIFF, PSD) or of raw
 * IIM bytes, keyed by record, dataset and repeat index (0 for the first of a
 * kind, 1 for the next ...). Errors: 5, 38, 1, 58 no IPTC data, 59 no such
 * dataset. */

PX3_API void *PX_STDCALL _PX3IPTCInitialize(HPX3IO source, UINT32 tiffPage, UINT32 reserved);
PX3_API void *PX_STDCALL _PX3IPTCInitializeFromByteArray(const BYTE *iim, UINT32 length, UINT32 reserved);
/* A copy of one value; a missing dataset returns TRUE with error 59 and null
 * data. */
PX3_API BOOL PX_STDCALL _PX3IPTCGetTag(void *handle, UINT32 record, UINT32 dataset, UINT32 index, HGLOBAL *data,
                                       int *length);
/* A zero-terminated listing, one line per dataset: "record,dataset,index", or
 * with flags 0x100 "Name, value" for the datasets that have a name (values up
 * to their first zero byte). *length counts the terminating zero. */
PX3_API BOOL PX_STDCALL _PX3IPTCGetTagList(void *handle, char **text, int *length, UINT32 flags);
PX3_API BOOL PX_STDCALL _PX3IPTCRelease(void *handle);
/* The writer's datasets become the read handle's values as text. */
PX3_API BOOL PX_STDCALL _PX3IPTCCopyTagsFromInputToOutput(void *writer, void *handle, UINT32 reserved);

PX3_API void *PX_STDCALL _PX3IPTCWriteInit(void);
PX3_API BOOL PX_STDCALL _PX3IPTCWriteAddString(void *writer, UINT32 record, UINT32 dataset, const char *text);
/* IIM data sorted by record and dataset (datasets of one kind in the order
 * added), behind "Photoshop 3.0" unless flags bit 0, the 8BIM record header
 * unless bit 1 and a 16-bit size unless bit 2, padded to an even size. 5 no
 * datasets, a value over 65535 bytes, or with the size field IIM data of 65536
 * bytes or more. */
PX3_API BOOL PX_STDCALL _PX3IPTCExportEx(void *writer, HGLOBAL *data, UINT32 *length, UINT32 flags);
PX3_API BOOL PX_STDCALL _PX3IPTCExport(void *writer, HGLOBAL *data, UINT32 *length);
/* A copy of a Photoshop resource block whose IPTC record is replaced by the
 * writer's (appended last), behind "Photoshop 3.0". FALSE with the error when
 * the block does not parse (5, 67) or the writer cannot export. */
PX3_API BOOL PX_STDCALL _PX3ExportAndReplaceIPTCData(void *writer, const BYTE *block, UINT32 blockLength,
                                                     HGLOBAL *out, UINT32 *outLength, UINT32 reserved);
PX3_API BOOL PX_STDCALL _PX3IPTCWriteDestroy(void *writer);

#endif
