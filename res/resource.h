// Resource ids shared by the resource script and the program: the string
// table's texts, the two dialogs and their controls. Only #define lines, so
// that every resource compiler reads this file as it is.
#ifndef RES_RESOURCE_H
#define RES_RESOURCE_H

// Texts of the string table. A text that begins with "!" goes on in the
// string of the next id, so the ids of one such text follow each other.
#define IDS_CANNOT_CREATE_FOLDER 1004
#define IDS_CONFIRM_CANCEL 1005
// Also the install-folder dialog's end code for an installation left undone.
#define IDS_NOT_INSTALLED 1006
#define IDS_COMPANION_MISSING 1013
#define IDS_SAME_AS_SOURCE 1016
#define IDS_CANNOT_OPEN 1017
#define IDS_CANNOT_OPEN_FOR_WRITING 1018
#define IDS_CANNOT_WRITE 1019
#define IDS_CAPTION 1021
#define IDS_TIME_STAMP_MISMATCH 1023
#define IDS_INVALID_FOLDER 1024
#define IDS_PRODUCT_RUNNING 1025
#define IDS_SETUP_RUNNING 1026
#define IDS_SHELLEXT_UNLOADING 1029

// The extraction engine's messages.
#define IDS_CANNOT_CREATE_OUTPUT 1030
#define IDS_CANNOT_OPEN_INPUT 1031
#define IDS_UNKNOWN_COMPRESSION 1032
#define IDS_BAD_CRC 1033
#define IDS_BAD_HEADER 1034
#define IDS_NO_MEMORY 1035
#define IDS_DISK_FULL 1036
#define IDS_READ_ERROR 1037
#define IDS_DAMAGED_DATA 1038

#define IDS_SHELLEXT_IN_USE 1039
#define IDS_SHELLEXT_IN_USE_STEPS 1040
#define IDS_SHELLEXT_IN_USE_QUESTION 1041
#define IDS_SHELLEXT_IN_USE_ANSWER_NO 1042
#define IDS_FILE_MANAGER_EXT_LOADED 1044
#define IDS_FILE_MANAGER_EXT_STEPS 1045
#define IDS_SHELLEXT_TURNED_OFF 1046
#define IDS_SHELLEXT_TURNED_OFF_STEPS 1047
#define IDS_SHELLEXT_TURNED_OFF_UNTIL_DONE 1048
#define IDS_16BIT_EDITION_FOUND 1049
#define IDS_FOLDER_READ_ONLY 1050
#define IDS_CONFIRM_DELETE_16BIT 1051
#define IDS_WINDOWS_UNSUPPORTED 1052
#define IDS_STUB_INACCESSIBLE 1053
#define IDS_STUB_NOT_CREATED 1054
#define IDS_FILE_IN_USE 1055
#define IDS_BROWSE_TITLE 1056
#define IDS_NEEDS_ADMINISTRATOR 1057

// The install-folder dialog.
#define IDD_INSTALLDIR 100
#define ID_DESTPATH 101
#define ID_INFOTEXT 106
#define ID_PROMPTTEXT 107
#define ID_BROWSE 108

// The progress window.
#define IDD_PROGRESS 300
#define ID_METER 100
#define ID_INSTALLING 103
#define ID_CURFILE 104

#endif
