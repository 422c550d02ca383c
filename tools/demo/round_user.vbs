' One user's turn in the two users' round of tools/demo/korvane_round.py, run hidden:
'   korvane.exe /runq round_<user>.qvb
' The round fills in the placeholders: @PLAN@ the user's floor plan, @REPORT@ the report file,
' @STEPS@ the steps in order (comma-separated), @EDITS@ the grid edits (semicolon-separated, each
' "type|match column|match value|column|new value": the first row of that object type whose match
' column holds the match value, or the first of that type when the match column is empty).
'   open   the floor plan is opened as a grid document through the drawing agent
'   edit   the edits are made through the grid's Cell property
'   write  the grid is written back into the drawing (DataWrite 1)
'   show   the texts and layers of the edited objects go to the report
' Sync Central is not a step here: the round runs it through the hand-over of the AutoCAD plug-in,
' whose messages a hidden run writes out (an automation call's messages are not shown).
' Ends the program with exit code 42 when every step did what it should; 10 + the step's number
' (1-based) names the step that did not.
Dim report, doc

Sub Main
    Dim steps, i
    Set report = CreateObject("Scripting.FileSystemObject").CreateTextFile("@REPORT@", True, True)
    report.WriteLine "Plan: @PLAN@"
    steps = Split("@STEPS@", ",")
    For i = 0 To UBound(steps)
        If Not RunStep(Trim(steps(i))) Then
            Finish 11 + i
            Exit Sub
        End If
    Next
    Finish 42
End Sub

Function RunStep(name)
    RunStep = False
    On Error Resume Next
    Select Case name
    Case "open"
        Set doc = App.Documents.Open("@PLAN@")
        If Err.Number <> 0 Then Fail name, Err.Description : Exit Function
        report.WriteLine "open:  " & doc.Name & ", " & doc.NumRows & " rows, " & doc.NumCols & " columns"
        RunStep = doc.NumRows > 0
    Case "edit"
        RunStep = EditAll()
    Case "write"
        doc.DataWrite 1
        If Err.Number <> 0 Then Fail name, Err.Description : Exit Function
        report.WriteLine "write: the grid was written back into the drawing"
        RunStep = True
    Case "show"
        RunStep = ShowEdited()
    Case Else
        Fail name, "no such step"
    End Select
End Function

' Every edit of @EDITS@; each names its row and the value it set.
Function EditAll()
    Dim edits, i, part, row
    EditAll = False
    edits = Split("@EDITS@", ";")
    For i = 0 To UBound(edits)
        part = Split(edits(i), "|")
        If UBound(part) <> 4 Then Fail "edit", "not an edit: " & edits(i) : Exit Function
        row = FindRow(part(0), part(1), part(2))
        If row < 1 Then Fail "edit", "no " & part(0) & " row with " & part(1) & " = " & part(2) : Exit Function
        On Error Resume Next
        doc.Cell(part(3), row) = part(4)
        If Err.Number <> 0 Then Fail "edit", Err.Description : Exit Function
        On Error GoTo 0
        report.WriteLine "edit:  row " & row & " (" & part(0) & "): column " & part(3) & " = " & doc.CellText(part(3), row)
    Next
    EditAll = True
End Function

' The rows of the object types the edits touch, with their text and layer.
Function ShowEdited()
    Dim edits, i, part, row, seen
    seen = ""
    edits = Split("@EDITS@", ";")
    For i = 0 To UBound(edits)
        part = Split(edits(i), "|")
        If InStr(seen, "|" & part(0) & "|") = 0 Then
            seen = seen & "|" & part(0) & "|"
            For row = 1 To doc.NumRows
                If doc.CellText("0", row) = part(0) Then
                    report.WriteLine "show:  " & part(0) & " " & doc.CellText("5", row) & ": text '" & _
                        doc.CellText("1", row) & "', layer " & doc.CellText("8", row)
                End If
            Next
        End If
    Next
    ShowEdited = True
End Function

Function FindRow(kind, column, value)
    Dim row
    FindRow = 0
    For row = 1 To doc.NumRows
        If doc.CellText("0", row) = kind Then
            If column = "" Then FindRow = row : Exit Function
            If doc.CellText(column, row) = value Then FindRow = row : Exit Function
        End If
    Next
End Function

Sub Fail(name, why)
    report.WriteLine name & ": FAILED: " & why
End Sub

' Quit only asks the program to end: the script goes on to its end.
Sub Finish(code)
    report.WriteLine "Exit code: " & code
    report.Close
    WScript.Quit code
End Sub
