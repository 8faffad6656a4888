// Resource ids of the test script.
#ifndef TEST_IDS_H
#define TEST_IDS_H

#define IDS_PLAIN 1
#define IDS_ESCAPES 2
#define IDS_ACCENTED 17
#define IDS_LONG 18
#define IDS_LAST_OF_BLOCK 31
#define IDD_SAMPLE 100
#define IDD_SAMPLE_EX 101
#define ID_EDIT 1001
#define ID_METER (ID_EDIT + 9)

#endif
