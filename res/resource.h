// Resource ids shared by the resource script and the program.
#ifndef RES_RESOURCE_H
#define RES_RESOURCE_H

#define IDD_INSTALLDIR 100
#define ID_DESTPATH 101
#define ID_INFOTEXT 106
#define ID_PROMPTTEXT 107
#define ID_BROWSE 108

#define IDD_PROGRESS 300
#define ID_METER 100
#define ID_INSTALLING 103
#define ID_CURFILE 104

#endif
