# The Windows installer (`make windows`, CPack's NSIS generator), made from the
# package description in package.cmake: hx715util-VERSION-win64.exe. It
# installs under Program Files the program (bin\), its help texts where the
# program looks for them beside it (share\hx715util\help\), the README and the
# licence text; makes a data folder in the user's Documents, where the
# configuration and the codeplug files live, and a Start-menu entry that opens
# the program in a console started there; offers to put bin\ on PATH (a page of
# the installer); runs silently with /S. The uninstaller removes what it
# installed, and the data folder only when nothing has been saved in it.

set(HX_INSTALLER_DATA_FOLDER "HX715")
set(HX_INSTALLER_SHORTCUT "HX715 service utility")

install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION . RENAME README.txt)
file(CONFIGURE OUTPUT ${HX_PACKAGE_FILES}/LICENCE.txt CONTENT "${HX_PACKAGE_COPYRIGHT}" @ONLY)
install(FILES ${HX_PACKAGE_FILES}/LICENCE.txt DESTINATION .)

set(CPACK_GENERATOR NSIS)
# The NSIS code below reaches the installer script as it is written here.
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_PACKAGE_FILE_NAME "${HX_PACKAGE_NAME}-${PROJECT_VERSION}-win64")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "hx715util")
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "hx715util")
set(CPACK_NSIS_PACKAGE_NAME "HX715 service utility ${PROJECT_VERSION}")
set(CPACK_NSIS_DISPLAY_NAME "HX715 service utility")
set(CPACK_NSIS_CONTACT ${HX_PACKAGE_MAINTAINER})
set(CPACK_RESOURCE_FILE_LICENSE ${HX_PACKAGE_FILES}/LICENCE.txt)
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_MODIFY_PATH ON)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_INSTALLED_ICON_NAME [=[bin\hx715util.exe]=])

# Debian's Wine runs 64-bit programs only, and the program is one: a 64-bit
# installer, into the 64-bit Program Files. The installer runs for all users
# when it may (Start menu, PATH); the data folder is the installing user's,
# in their own Documents, and ShellContextBack returns to the context the
# installer chose (all users for an administrator or a power user).
string(CONFIGURE [=[
Target amd64-unicode
!macro HX_CONTEXT_BACK
  Push $0
  UserInfo::GetAccountType
  Pop $0
  StrCmp $0 "Admin" 0 +2
    SetShellVarContext all
  StrCmp $0 "Power" 0 +2
    SetShellVarContext all
  Pop $0
!macroend
Function ShellContextBack
  !insertmacro HX_CONTEXT_BACK
FunctionEnd
Function un.ShellContextBack
  !insertmacro HX_CONTEXT_BACK
FunctionEnd
]=] CPACK_NSIS_DEFINES @ONLY)

# The shortcut's start-in folder is the output path in force when it is made.
string(CONFIGURE [=[
  SetShellVarContext current
  CreateDirectory "$DOCUMENTS\@HX_INSTALLER_DATA_FOLDER@"
  SetOutPath "$DOCUMENTS\@HX_INSTALLER_DATA_FOLDER@"
  Call ShellContextBack
  CreateShortCut "$SMPROGRAMS\$STARTMENU_FOLDER\@HX_INSTALLER_SHORTCUT@.lnk" "$INSTDIR\bin\hx715util.exe"
  SetOutPath "$INSTDIR"
]=] CPACK_NSIS_CREATE_ICONS_EXTRA @ONLY)
# The vendor's registry key goes when the program's was its only one; the
# data folder only when empty: the technician's codeplugs stay.
string(CONFIGURE [=[
  Delete "$SMPROGRAMS\$MUI_TEMP\@HX_INSTALLER_SHORTCUT@.lnk"
  DeleteRegKey /ifempty SHCTX "Software\@CPACK_PACKAGE_VENDOR@"
  SetShellVarContext current
  RMDir "$DOCUMENTS\@HX_INSTALLER_DATA_FOLDER@"
  Call un.ShellContextBack
]=] CPACK_NSIS_DELETE_ICONS_EXTRA @ONLY)
