; Inno Setup script for the KALVORY Windows installer.
;
; Build the application and install it into a folder first (see the README's "Install" section):
;   cmake --install build --config Release --component kalvory --prefix dist\kalvory
; then compile this script from the repository's top folder:
;   iscc /DAppVersion=0.1.0 /DSourceDir=dist\kalvory packaging\windows\kalvory.iss
; The installer lands in dist\ as kalvory-<version>-setup.exe.

#ifndef AppVersion
  #define AppVersion "0.1.0"
#endif
#ifndef SourceDir
  #define SourceDir "..\..\dist\kalvory"
#endif

[Setup]
AppId={{6B1E4C2A-8F3D-4E7B-9A55-2C0D9E1F7A10}
AppName=KALVORY
AppVersion={#AppVersion}
AppPublisher=KALVORY
DefaultDirName={autopf}\KALVORY
DefaultGroupName=KALVORY
DisableProgramGroupPage=yes
OutputDir=..\..\dist
OutputBaseFilename=kalvory-{#AppVersion}-setup
SetupIconFile={#SourceDir}\kalvory.ico
UninstallDisplayIcon={app}\kalvory.exe
Compression=lzma2
SolidCompression=yes
ArchitecturesAllowed=x64compatible
ArchitecturesInstallIn64BitMode=x64compatible
PrivilegesRequiredOverridesAllowed=dialog
WizardStyle=modern

[Tasks]
Name: "desktopicon"; Description: "{cm:CreateDesktopIcon}"; GroupDescription: "{cm:AdditionalIcons}"

[Files]
; The executable, the Qt runtime placed by windeployqt, and the other libraries' DLLs.
Source: "{#SourceDir}\*"; DestDir: "{app}"; Flags: ignoreversion recursesubdirs createallsubdirs

[Icons]
Name: "{autoprograms}\KALVORY"; Filename: "{app}\kalvory.exe"; IconFilename: "{app}\kalvory.ico"
Name: "{autodesktop}\KALVORY"; Filename: "{app}\kalvory.exe"; IconFilename: "{app}\kalvory.ico"; Tasks: desktopicon

[Run]
Filename: "{app}\kalvory.exe"; Description: "{cm:LaunchProgram,KALVORY}"; Flags: nowait postinstall skipifsilent

; Settings, the sign-in token and the sales database belong to the user's profile and stay on
; uninstall (a shop may reinstall without losing unsent sales).
